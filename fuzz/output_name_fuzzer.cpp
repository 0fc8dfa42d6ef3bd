// For any argument, the output name keeps the argument's directory part
// whole and replaces only the last component's text from its first '.' on
// with ".hex".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string argument(reinterpret_cast<const char*>(data), size);
    const std::string name = output_name_for(argument);

    const std::size_t slash = argument.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
    const std::string last = argument.substr(directory.size());
    const std::string stem = last.substr(0, last.find('.'));

    bool ok = name.size() == directory.size() + stem.size() + 4 && name.compare(0, directory.size(), directory) == 0
              && name.compare(directory.size(), stem.size(), stem) == 0
              && name.compare(name.size() - 4, 4, ".hex") == 0
              && name.find('/', directory.size()) == std::string::npos;
    if (!ok) {
        std::fprintf(stderr, "output name rule broken for an argument of %zu bytes\n", size);
        std::abort();
    }
    return 0;
}
