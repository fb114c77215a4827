#pragma once

// Type-ahead over a list's lines: typing a character selects the next line that
// begins with it, after the selected one and round to the top, as in a list box.
// The caller folds the typed character into its forms (its lower and upper case,
// in UTF-8) by its toolkit's own rules; the lines are compared as stored. The store
// names the blocks of lines that can begin with a form, so a key costs the same
// at any number of lines.

#include "linestore.h"

#include <span>
#include <string_view>

// The first row after `after` (-1: none is selected) whose line begins with one of
// `forms`, going round to the top; -1 if no line does.
int nextRowStartingWith(const LineStore &lines, int after, std::span<const std::string_view> forms);
