// SHORT and LONG fields of the packed records: little-endian bytes with no alignment, so that a
// record is exactly its stored bytes and fields read and write like the numbers they hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "storage/record_file_layout.h"

namespace vandara::data {

template <typename T>
class LittleEndian {
public:
    constexpr LittleEndian(T value = 0) { set(value); }  // NOLINT: fields take numbers as assignments do
    constexpr operator T() const { return get(); }       // NOLINT

    constexpr T get() const {
        std::make_unsigned_t<T> value = 0;
        for (size_t i = sizeof(T); i-- > 0;) value = static_cast<std::make_unsigned_t<T>>((value << 8) | bytes_[i]);
        return static_cast<T>(value);
    }
    constexpr void set(T value) {
        auto bits = static_cast<std::make_unsigned_t<T>>(value);
        for (size_t i = 0; i < sizeof(T); ++i, bits = static_cast<std::make_unsigned_t<T>>(bits >> 8))
            bytes_[i] = static_cast<unsigned char>(bits & 0xff);
    }

    constexpr LittleEndian& operator+=(T delta) { return set(static_cast<T>(get() + delta)), *this; }
    constexpr LittleEndian& operator-=(T delta) { return set(static_cast<T>(get() - delta)), *this; }
    constexpr LittleEndian& operator++() { return *this += 1; }
    constexpr LittleEndian& operator--() { return *this -= 1; }

private:
    unsigned char bytes_[sizeof(T)];
};

using Short = LittleEndian<int16_t>;  // SHORT: signed 16-bit
using Long = LittleEndian<int32_t>;   // LONG: signed 32-bit
using Byte = uint8_t;                 // BYTE
template <size_t N>
using Bytes = std::array<Byte, N>;  // BYTE[n]

static_assert(sizeof(Short) == 2 && alignof(Short) == 1);
static_assert(sizeof(Long) == 4 && alignof(Long) == 1);

// How a field of a record is stored, for the key definitions.
template <typename Field>
constexpr rt::FieldType fieldType() {
    if constexpr (std::is_same_v<Field, Long>)
        return rt::FieldType::Long;
    else if constexpr (std::is_same_v<Field, Short>)
        return rt::FieldType::Short;
    else if constexpr (std::is_same_v<Field, Byte>)
        return rt::FieldType::Byte;
    else
        return rt::FieldType::String;
}

}  // namespace vandara::data

// A key component: the field of the record type, its offset, width and stored type.
#define VANDARA_KEY_PART(Record, field)                                                               \
    ::vandara::rt::KeyPart {                                                                          \
        static_cast<uint16_t>(offsetof(Record, field)), static_cast<uint16_t>(sizeof(Record::field)), \
            ::vandara::data::fieldType<decltype(Record::field)>()                                     \
    }
