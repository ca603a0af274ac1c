/*
 * Builds candidate paths in order of preference and returns the first that stat can find. It does
 * not open the file, so a path returned here can still fail to load.
 */
#include "frameserver/env/plugin_path.h"

#include <sys/stat.h>

#include <cstdlib>

#include "frameserver/env/plugin_loader.h"

namespace om::server {

std::string defaultPluginPath()
{
    constexpr const char* file = "om_ombrel.so";
    auto exists = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    };
    auto isFolder = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    if (const char* list = std::getenv("OMBREL_PLUGIN_PATH"); list && *list) {
        std::string entries(list);
        // start moves one past each separator, so after the last entry it is size + 1 and the loop
        // ends. For "/a::/b" the empty middle entry is skipped.
        for (std::size_t start = 0; start <= entries.size();) {
            std::size_t end = entries.find(':', start);
            if (end == std::string::npos) end = entries.size();
            const std::string entry = entries.substr(start, end - start);
            start = end + 1;
            if (entry.empty()) continue;
            // A folder gets the file name appended; another entry is taken as the plugin file
            // itself, whatever its name.
            const std::string candidate = isFolder(entry) ? entry + "/" + file : entry;
            if (exists(candidate)) return candidate;
        }
    }
    const std::string beside = executableDirectory() + "/" + file;
    if (exists(beside)) return beside;
    const std::string installed = executableDirectory() + "/../lib/ombrel/" + file;
    if (exists(installed)) return installed;
    return beside;
}

} // namespace om::server
