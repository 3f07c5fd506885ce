// OutputCapture: what this process writes to standard output or standard
// error while the object lives, at the level of the file descriptor, so that
// C's streams, C++'s and plain write() all land in it.
#pragma once

#include <string>

namespace boxbed {

class OutputCapture {
public:
    // STDOUT_FILENO or STDERR_FILENO; the descriptor goes to a file of its own.
    explicit OutputCapture(int fd);
    // Puts the descriptor back, if Text() has not.
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Flushes, puts the descriptor back and returns everything written since
    // the capture began. Once only; later calls return the same text.
    std::string Text();

private:
    void Restore();
    int fd_;
    int saved_ = -1;
    int file_ = -1;
    std::string text_;
};

}  // namespace boxbed
