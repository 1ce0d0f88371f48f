#include "files/module_file.h"

namespace sx {

namespace {
// Width in the file of a type letter; 0 for letters that are not fields.
std::size_t letterWidth(char letter) {
    switch (letter) {
    case 'B':
    case 'C':
        return 1;
    case 'S':
    case 'W':
        return 2;
    case 'L':
    case 'U':
        return 4;
    default:
        return 0;
    }
}
} // namespace

std::size_t FieldDescriptor::fileSize() const {
    std::size_t size = 0;
    for (const char letter : letters_)
        size += letterWidth(letter);
    return size;
}

std::size_t FieldDescriptor::fieldCount() const {
    std::size_t count = 0;
    for (const char letter : letters_)
        count += letterWidth(letter) != 0 ? 1 : 0;
    return count;
}

} // namespace sx
