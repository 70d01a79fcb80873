// Builds file images field by field in the data files' encodings, for fixtures and golden bytes.
#pragma once
#include "platform/Text.h"

#include <cstdint>
#include <cstring>
#include <string>

// Builds a byte string by appending fields, with numbers stored low byte first. Each append method
// returns the object, so a file layout reads as one chain of calls. Wider fields are made from
// narrower ones down to U8, which keeps only the low 8 bits: U16(2009) appends D9 07.
class Bytes {
public:
    Bytes& U8(unsigned v) {
        m_data.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Bytes& U16(unsigned v) { return U8(v).U8(v >> 8); }
    Bytes& I32(std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        return U16(u & 0xFFFF).U16(u >> 16);
    }
    Bytes& F32(float f) {
        std::uint32_t u;
        // Copies the float's bits unchanged; a cast would convert its value instead.
        std::memcpy(&u, &f, 4);
        return I32(static_cast<std::int32_t>(u));
    }
    Bytes& Str(const std::u16string& text) {
        std::string ansi = plat::ToAnsi(text);
        U16(static_cast<unsigned>(ansi.size()));
        m_data += ansi;
        return *this;
    }
    Bytes& Raw(const std::string& raw) {
        m_data += raw;
        return *this;
    }
    Bytes& Zeros(std::size_t n) {
        m_data.append(n, '\0');
        return *this;
    }
    Bytes& Time(unsigned h, unsigned m, unsigned s, unsigned day, unsigned month, unsigned year) {
        // The zero byte after the seconds keeps the stamp at 8 bytes.
        return U8(h).U8(m).U8(s).U8(0).U8(day).U8(month).U16(year);
    }
    const std::string& str() const { return m_data; }
    std::size_t size() const { return m_data.size(); }

private:
    std::string m_data;
};
