/*
 * Redirects a descriptor into an unlinked temporary file; Text restores it and reads the file back
 * once.
 */
#include "OutputCapture.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace boxbed {

OutputCapture::OutputCapture(int fd) : fd_(fd) {
    std::cout.flush();
    std::cerr.flush();
    // Flushing first keeps output buffered earlier out of the capture.
    std::fflush(nullptr);
    char name[] = "/tmp/boxbed-output-XXXXXX";
    file_ = mkstemp(name);
    // If no file can be made, saved_ stays -1: nothing is redirected and Text returns empty.
    if (file_ < 0) return;
    unlink(name);  // gone with the descriptor
    saved_ = dup(fd_);
    dup2(file_, fd_);
}

OutputCapture::~OutputCapture() {
    Restore();
    if (file_ >= 0) close(file_);
}

void OutputCapture::Restore() {
    if (saved_ < 0) return;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
}

std::string OutputCapture::Text() {
    if (saved_ < 0) return text_;
    Restore();
    char buf[4096];
    // pread from offset 0 reads everything, wherever the writes left the file position.
    for (off_t at = 0;;) {
        const ssize_t n = pread(file_, buf, sizeof buf, at);
        if (n <= 0) break;
        text_.append(buf, std::size_t(n));
        at += n;
    }
    return text_;
}

}  // namespace boxbed
