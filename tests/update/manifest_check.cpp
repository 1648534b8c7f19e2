// The shell's own decision on a manifest and signature file made by the release tool:
//   vanto_update_check <manifest> <signature file> <public key line> <running version> <highest sequence>
//                      <now, Unix seconds> <rollout bucket> <allowed host>
// prints "accepted <version>" (status 0) or "refused: <why>" (status 1).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "update/update_decision.h"
#include "update/update_settings.h"

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::cerr << "usage: vanto_update_check <manifest> <signature> <public key> <running version> "
                     "<highest sequence> <now> <bucket> <host>\n";
        return 2;
    }
    const std::string manifest = read_file(argv[1]);
    const std::string signature = read_file(argv[2]);
    const std::string_view key_line[] = {argv[3]};
    const auto keys = vanto::update::parse_public_keys(key_line);
    const auto running = vanto::web::parse_semantic_version(argv[4]);
    if (keys.empty() || !running) {
        std::cerr << "vanto_update_check: not a public key or not a version\n";
        return 2;
    }
    const std::vector<std::string> hosts{argv[8]};
    vanto::update::UpdateContext context;
    context.running_version = *running;
    context.accepted_keys = keys;
    context.allowed_hosts = hosts;
    context.highest_sequence = std::stoull(argv[5]);
    context.now = std::stoll(argv[6]);
    context.rollout_bucket = static_cast<std::uint32_t>(std::stoul(argv[7]));
    const auto decision = vanto::update::decide_update(
        {reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()}, signature, context);
    if (const auto* refusal = std::get_if<vanto::update::UpdateRefusal>(&decision)) {
        std::cout << "refused: " << vanto::update::refusal_text(*refusal) << "\n";
        return 1;
    }
    std::cout << "accepted " << std::get<vanto::update::UpdateManifest>(decision).version_text << "\n";
    return 0;
}
