/*
 * Rethrows the exception being handled so that its type picks the text.
 */
#include "failuretext.h"

#include <exception>

const char *currentFailureText() noexcept
{
    try {
        throw;
    } catch (const std::exception &failure) {
        return failure.what();
    } catch (...) {
        return "Errore sconosciuto";
    }
}
