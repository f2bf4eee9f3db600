#include "platform/pc/host_io/arguments.h"

#include <cstdio>

#include "platform/pc/host_io/report.h"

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

int parse_arguments(CLI::App& app, int argc, char** argv, std::string& error) {
    try {
        Arguments arguments(argc, argv);
        app.parse(arguments.count(), arguments.values());
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        error = shown(e.what());
        return 2;
    }
    return -1;
}
