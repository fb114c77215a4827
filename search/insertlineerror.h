#pragma once

#include <exception>

// A list's report of a line it cannot store. It carries its message as a literal,
// so that it can be raised when memory has run out.
class InsertLineError : public std::exception {
public:
    const char *what() const noexcept override { return "Unable to insert a line"; }
};
