#pragma once
// Fixed-capacity 8-bit text: one length byte followed by N character bytes, so that a record
// holding ShortStrings maps onto its file bytes exactly.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

template <std::size_t N>
struct ShortString {
    static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");
    static constexpr std::size_t Capacity = N;

    std::uint8_t Length = 0;
    char Chars[N] = {};

    ShortString() = default;
    ShortString(std::string_view text) { Assign(text); }  // NOLINT: texts convert implicitly
    template <std::size_t M>
    ShortString(const ShortString<M>& other) {  // NOLINT
        Assign(other.View());
    }

    // Stores the text; a longer one keeps its first N characters.
    void Assign(std::string_view text) {
        Length = static_cast<std::uint8_t>(std::min(text.size(), N));
        std::copy_n(text.data(), Length, Chars);
    }

    // The text as shown: at most N characters, even when the length byte claims more.
    std::string_view View() const { return {Chars, std::min<std::size_t>(Length, N)}; }
    std::size_t Size() const { return View().size(); }
    bool Empty() const { return Size() == 0; }
    char operator[](std::size_t i) const { return Chars[i]; }

    // Appends, keeping at most N characters.
    ShortString& operator+=(std::string_view tail) {
        std::size_t room = N - Size();
        std::size_t n = std::min(room, tail.size());
        std::copy_n(tail.data(), n, Chars + Size());
        Length = static_cast<std::uint8_t>(Size() + n);
        return *this;
    }
    ShortString& operator+=(char ch) { return *this += std::string_view(&ch, 1); }

    // Puts text in front, keeping the first N characters of the result.
    void Prepend(std::string_view head) {
        ShortString<N> joined(head);
        joined += View();
        *this = joined;
    }

    friend bool operator==(const ShortString& a, std::string_view b) { return a.View() == b; }
};

using String255 = ShortString<255>;

// Joining texts yields at most 255 characters.
template <std::size_t A>
String255 operator+(const ShortString<A>& a, std::string_view b) {
    String255 out(a.View());
    out += b;
    return out;
}
inline String255 Join(std::string_view a, std::string_view b) {
    String255 out(a);
    out += b;
    return out;
}
