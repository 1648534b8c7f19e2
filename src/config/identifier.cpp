#include "config/app_settings.h"

#include <string>
#include <string_view>
#include <vector>

// Apart from the rest of the settings: the executable's launcher needs the
// identifier alone, and links nothing else of the configuration.
namespace vanto::config {

std::string identifier_for_host(std::string_view service_host) {
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = service_host.find('.', start);
        labels.push_back(service_host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::string identifier;
    for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
        identifier.append(*label);
        identifier.push_back('.');
    }
    identifier += "desktop";
    return identifier;
}

}  // namespace vanto::config
