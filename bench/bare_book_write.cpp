// bare_book_write <book.json>: the links' JSON form read from standard input, the book written to the
// file. The minimal program a `dorvika-cli import` is measured against.
#include "bare_book_write.h"

#include <iostream>
#include <iterator>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    std::ios::sync_with_stdio(false);
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return bareParseAndWrite(text, argv[1]) ? 0 : 1;
}
