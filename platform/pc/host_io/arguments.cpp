#include "platform/pc/host_io/arguments.h"

Arguments::Arguments(int argc, char** argv) {
    bool options = true;
    for (int i = 0; i < argc; i++) {
        const std::string argument = argv[i];
        if (argument == "--") options = false;
        const bool empty_value = options && i > 0 && argument.size() > 3 && argument.starts_with("--") &&
                                 argument.back() == '=' && argument.find('=') == argument.size() - 1;
        if (empty_value) {
            storage_.push_back(argument.substr(0, argument.size() - 1));
            storage_.emplace_back();
        } else {
            storage_.push_back(argument);
        }
    }
    for (std::string& argument : storage_) pointers_.push_back(argument.data());
    pointers_.push_back(nullptr);
}
