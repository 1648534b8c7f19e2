#include "shell/rules/requester_name.h"

namespace vanto::shell {

std::string requester_name(std::string_view origin, std::string_view product_name) {
    // An opaque origin ("null") has no name worth showing; it is still not the service.
    std::string text(origin == "null" ? std::string_view("A frame") : origin);
    text += ", inside ";
    text += product_name;
    return text;
}

}  // namespace vanto::shell
