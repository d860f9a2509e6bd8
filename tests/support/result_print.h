#pragma once

#include "qt_print.h"
#include "result.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable GoogleTest failure messages for results: the value, or the failure's text.
inline void PrintTo(const Failure &failure, std::ostream *out)
{
    *out << "failure ";
    PrintTo(failure.error(), out);
}

template <typename T>
void PrintTo(const Result<T> &result, std::ostream *out)
{
    if (!result.has_value()) {
        PrintTo(Failure(result.error()), out);
        return;
    }
    if constexpr (std::is_void_v<T>)
        *out << "success";
    else
        *out << "value " << testing::PrintToString(result.value());
}
