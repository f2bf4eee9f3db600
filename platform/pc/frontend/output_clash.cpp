// output_clash.cpp: two outputs naming one file would each replace the other's
// picture or text, and the run would still say it wrote both. They are found
// before the first pass: by identity for files that exist (hard links and
// symbolic links alike), by the path the links lead to for new names, and by
// name for the numbered PNG files, which do not exist yet.
#include "platform/pc/frontend/output_clash.h"

#include <vector>

#include "platform/pc/host_io/output_file.h"
#include "platform/pc/host_io/report.h"

namespace {
struct Output {
    std::string what;
    std::string path;
};

// "NNNNNN-top.png" or "NNNNNN-bottom.png" (six digits or more) in the PNG folder.
bool numbered_png(const std::string& target, const std::string& png_dir) {
    const size_t slash = target.find_last_of('/');
    if (slash == std::string::npos || target.substr(0, slash) != png_dir) return false;
    const std::string name = target.substr(slash + 1);
    const size_t digits = name.find_first_not_of("0123456789");
    if (digits < 6 || digits == std::string::npos) return false;
    const std::string rest = name.substr(digits);
    return rest == "-top.png" || rest == "-bottom.png";
}
}

bool outputs_distinct(const SessionConfig& config, std::string& error) {
    std::vector<Output> outputs = {{"the card's " + config.screenshot_name, config.card_dir + "/" + config.screenshot_name}};
    if (!config.png_dir.empty()) {
        outputs.push_back({"the PNG file top.png", config.png_dir + "/top.png"});
        outputs.push_back({"the PNG file bottom.png", config.png_dir + "/bottom.png"});
    }
    const Output named[] = {{"--trace", config.trace_path}, {"--console", config.console_path},
                            {"--record-keys", config.record_keys_path}, {"--excused", config.excused_path}};
    for (const Output& output : named)
        if (!output.path.empty()) outputs.push_back(output);

    const std::string png_dir = config.png_dir.empty() ? "" : output_target(config.png_dir);
    for (size_t i = 0; i < outputs.size(); i++) {
        if (!output_replaced(outputs[i].path)) continue;
        const std::string identity = output_identity(outputs[i].path);
        const std::string target = output_target(outputs[i].path);
        for (size_t j = 0; j < i; j++) {
            if (output_replaced(outputs[j].path) && output_identity(outputs[j].path) == identity) {
                error = outputs[j].what + " and " + outputs[i].what + " name the same file " + shown(target);
                return false;
            }
        }
        if (config.png_every && numbered_png(target, png_dir)) {
            error = outputs[i].what + " and the numbered PNG files name the same file " + shown(target);
            return false;
        }
    }
    return true;
}
