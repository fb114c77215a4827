#pragma once

#include <stdexcept>

// The list box's report of a line it cannot store.
class InsertLineError : public std::runtime_error {
public:
    InsertLineError() : std::runtime_error("Unable to insert a line") {}
};
