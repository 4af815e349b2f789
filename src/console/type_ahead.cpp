#include "console/type_ahead.h"

void TypeAheadPush(TypeAhead& buffer, const KeyBytes& keys) {
    for (std::uint8_t i = 0; i < keys.Count; ++i) {
        TypeAhead::Key key{keys.Bytes[i], 0};
        if (key.First == 0 && i + 1 < keys.Count) {
            key.Scan = keys.Bytes[++i];
        }
        if (buffer.Count < TypeAheadKeys) {
            buffer.Keys[(buffer.Head + buffer.Count) % TypeAheadKeys] = key;
            ++buffer.Count;
        }
    }
}

bool TypeAheadEmpty(const TypeAhead& buffer) {
    return buffer.Count == 0;
}

std::uint8_t TypeAheadPeek(const TypeAhead& buffer) {
    if (buffer.Count == 0) {
        return 0;
    }
    const TypeAhead::Key& key = buffer.Keys[buffer.Head];
    return buffer.ScanNext ? key.Scan : key.First;
}

std::uint8_t TypeAheadTake(TypeAhead& buffer) {
    if (buffer.Count == 0) {
        return 0;
    }
    const TypeAhead::Key& key = buffer.Keys[buffer.Head];
    if (key.First == 0 && !buffer.ScanNext) {
        buffer.ScanNext = true;
        return 0;
    }
    std::uint8_t byte = buffer.ScanNext ? key.Scan : key.First;
    buffer.ScanNext = false;
    buffer.Head = (buffer.Head + 1) % TypeAheadKeys;
    --buffer.Count;
    return byte;
}
