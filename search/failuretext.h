#pragma once

// The message that reports a failure to the user: a std::exception's own
// message, and for anything else thrown a general one. It is read where the
// failure holds it and nothing is allocated, so that a failure to get memory can
// be reported too.

// Call it inside a catch block; the text lasts as long as the failure being handled.
const char *currentFailureText() noexcept;
