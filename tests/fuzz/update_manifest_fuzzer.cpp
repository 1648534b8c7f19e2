// The updater's decision on any bytes. The first byte picks the road:
//   0: the rest is a manifest this fuzzer signs with its own key, so every
//      input reaches the manifest's parser and the rules after it;
//   1: the rest is a manifest, a NUL, then a signature file as received.
// Whatever is accepted holds every rule the decision promises.

#include <sodium.h>

#include <array>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "update/update_decision.h"

namespace {

using vanto::update::MinisignPublicKey;

// A fixed signing key pair and the signature file text it makes. Road 0 signs with the secret
// half, while the decision is given the public half as its accepted key, so the two must come from
// the same object.
struct FuzzKey {
    MinisignPublicKey public_key;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};

    // Seed and key id are constants, so a saved input gets the same key and the same signature in
    // every run. sodium_init gives a negative value only on failure; 1 means it was already
    // initialised.
    FuzzKey() {
        if (::sodium_init() < 0) std::abort();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(0x5a);
        ::crypto_sign_seed_keypair(public_key.key.data(), secret.data(), seed.data());
        public_key.key_id.fill(0xa5);
    }

    // The encoded length counts the terminating NUL that sodium writes, so the buffer has to
    // include it and pop_back then drops it. For 74 bytes that is 101 characters, cut to 100.
    std::string base64(const unsigned char* bytes, std::size_t size) const {
        std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
        ::sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
        text.pop_back();
        return text;
    }

    // Legacy form (over the bytes themselves) and a fixed trusted comment.
    std::string sign(std::string_view message) const {
        // Layout: 2 bytes of algorithm tag, the key id from offset 2, the 64-byte signature from
        // offset 10, 74 in all. Changing one offset means changing the others and the slice taken
        // for the global message.
        std::array<unsigned char, 74> line{'E', 'd'};
        std::copy(public_key.key_id.begin(), public_key.key_id.end(), line.begin() + 2);
        ::crypto_sign_detached(line.data() + 10, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                               message.size(), secret.data());
        const std::string comment = "fuzz";
        // The second signature covers the first signature's 64 bytes followed by the comment,
        // without the tag and key id. The comment must therefore be the very text written after
        // "trusted comment: " below.
        std::vector<unsigned char> global_message(line.begin() + 10, line.end());
        global_message.insert(global_message.end(), comment.begin(), comment.end());
        std::array<unsigned char, 64> global{};
        ::crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret.data());
        return "untrusted comment: fuzz\n" + base64(line.data(), line.size()) + "\ntrusted comment: " + comment +
               "\n" + base64(global.data(), global.size()) + "\n";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first call and kept for the whole process, so the key pair is derived once.
    static const FuzzKey key;
    if (size == 0) return 0;
    const std::string_view input = vanto::fuzz::as_text(data + 1, size - 1);
    std::string manifest;
    std::string signature;
    // Any first byte other than 0 takes the second road, not just 1.
    if (data[0] == 0) {
        manifest = std::string(input);
        signature = key.sign(manifest);
    } else {
        const auto pieces = vanto::fuzz::split_at_nul(input);
        manifest = pieces[0];
        // split_at_nul returns at least one piece, so pieces[0] exists even for empty input.
        // Without a NUL the signature stays empty, and pieces after the second are ignored.
        if (pieces.size() > 1) signature = pieces[1];
    }

    const std::vector<MinisignPublicKey> keys{key.public_key};
    const std::vector<std::string> hosts{"vanto.app", "downloads.vanto.app"};
    // Newer than the running 0.1.3, so the newer-version rule alone would not keep it out.
    const std::vector<std::string> withdrawn{"0.1.5"};
    vanto::update::UpdateContext context;
    context.running_version = vanto::web::SemanticVersion{0, 1, 3, "", ""};
    context.accepted_keys = keys;
    context.allowed_hosts = hosts;
    // An equal sequence is still allowed: 5 passes the check below, 4 breaks it.
    context.highest_sequence = 5;
    context.now = 1799539200;  // 2027-01-10T00:00:00Z
    // The bucket must be below the rollout, so 43 to 100 includes this context and 42 does not.
    context.rollout_bucket = 42;
    context.withdrawn_versions = withdrawn;

    const auto decision = vanto::update::decide_update(
        {reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()}, signature, context);
    // Only road 0 promises a good signature, and only up to the size limit. Such a manifest may
    // still be refused, but for some reason other than its signature.
    if (data[0] == 0 && manifest.size() <= vanto::update::kMaxManifestBytes) {
        const auto* refusal = std::get_if<vanto::update::UpdateRefusal>(&decision);
        vanto::fuzz::require(!refusal || (*refusal != vanto::update::UpdateRefusal::signature_missing &&
                                          *refusal != vanto::update::UpdateRefusal::signature_not_accepted),
                             "a manifest signed by the accepted key passes the signature check", manifest);
    }
    // A refusal ends the run here; the rules below apply to accepted manifests from either road.
    const auto* accepted = std::get_if<vanto::update::UpdateManifest>(&decision);
    if (!accepted) return 0;
    using vanto::web::precedence;
    vanto::fuzz::require(precedence(accepted->version, context.running_version) > 0, "only a newer version", manifest);
    vanto::fuzz::require(accepted->version_text != "0.1.5", "never a withdrawn version", manifest);
    vanto::fuzz::require(accepted->sequence >= context.highest_sequence, "never a replayed sequence", manifest);
    vanto::fuzz::require(accepted->expires > context.now && accepted->expires > accepted->released,
                         "never an expired manifest", manifest);
    // Here the running version is the one measured: a minimum of 0.1.3 holds, 0.1.4 would not.
    vanto::fuzz::require(precedence(context.running_version, accepted->minimum_version) >= 0,
                         "never past its minimum version", manifest);
    vanto::fuzz::require(accepted->url.starts_with("https://") &&
                             vanto::update::is_allowed_download_url(accepted->url, hosts),
                         "only an allowed https URL", manifest);
    vanto::fuzz::require(context.rollout_bucket < accepted->rollout && accepted->rollout <= 100,
                         "only inside the rollout", manifest);
    vanto::fuzz::require(accepted->size > 0, "a file with bytes in it", manifest);
    // Its times read back from their own text.
    vanto::fuzz::require(vanto::update::parse_utc_time(vanto::update::utc_time_text(accepted->released)) ==
                             accepted->released,
                         "its release time reads back", manifest);
    return 0;
}
