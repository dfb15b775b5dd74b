#pragma once

#include <iosfwd>

// Where the core's console lines go: the files a run wrote, data files it could not read, the
// inputs it met that it could not use. Standard output unless a caller chose another sink. The
// command line sends them to standard error, so that its standard output carries only its JSON
// or text result; tests catch them in a string stream.
namespace consoleSink {

// The sink in use.
std::ostream& out();

// While an object of this class lives, the core's console lines go to `target`; afterwards to the
// sink chosen before.
class Use {
public:
    explicit Use(std::ostream& target);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    std::ostream* previous_;
};

} // namespace consoleSink
