// boxbed-lab: the lab's own program. It links neither SDL nor Dear ImGui, so
// that it runs on a cluster node with no display library.
#include <string>
#include <vector>

#include <boxbed/lab/LabCommand.hpp>

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    return boxbed::LabMain("boxbed-lab", words);
}
