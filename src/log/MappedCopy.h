#pragma once

#include <cstddef>
#include <cstdint>

// Reading a mapped file that another program cut in place raises SIGBUS
// at the first page past its new end, which would end the whole program.
// These copies take that signal as an answer instead.

struct TMappedPiece {
    const std::uint8_t *From = nullptr;
    std::size_t Size = 0;
};

// Copies each piece, one after another, into `out`. False, with `out` in an
// unspecified state, when a piece lies beyond the end of its file as it is
// now; the caller then reads the file the ordinary way.
bool CopyMappedPieces(const TMappedPiece *pieces, std::size_t count, std::uint8_t *out);
