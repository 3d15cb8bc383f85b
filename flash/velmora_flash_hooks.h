// Calls from the flash writer into window operations of other subsystems that may not be
// part of every build. Each helper compiles whether or not the window declares the
// operation, and reports a missing one instead of pretending it ran.
#pragma once

#include <QString>
#include <type_traits>

#define FLASH_HAS_MEMBER(name)                                                             \
    template <typename T, typename = void>                                                 \
    struct flashHas_##name : std::false_type {};                                           \
    template <typename T>                                                                  \
    struct flashHas_##name<T, std::void_t<decltype(&T::name)>> : std::true_type {};

FLASH_HAS_MEMBER(UpdateBaudRate)

namespace flashhooks {

template <typename W>
bool updateBaudRate(W *w)
{
    if constexpr (flashHas_UpdateBaudRate<W>::value) {
        w->UpdateBaudRate();
        return true;
    } else {
        Q_UNUSED(w);
        return false;
    }
}

}  // namespace flashhooks
