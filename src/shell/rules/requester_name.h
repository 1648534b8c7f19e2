#pragma once

// How the shell names a document of another origin than the service's when it
// asks the user something for it (a permission, a page's dialog), so that no
// frame asks in the product's name: "https://meet.example.com, inside VANTO".

#include <string>
#include <string_view>

namespace vanto::shell {

std::string requester_name(std::string_view origin, std::string_view product_name);

}  // namespace vanto::shell
