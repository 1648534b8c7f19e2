/*
 * Runs decide_update over signed manifests and checks both the accepted cases and the refusal
 * given for each fault. Fields holds the manifest's values, manifest_of turns them into JSON, the
 * fixture signs that and supplies the context, and describe turns the decision into text to
 * compare. The defaults together make an acceptable update, so each case states only what it
 * changes. The last test checks the download URL rule directly, without a manifest.
 */
#include "update/update_decision.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_signer.h"
#include "update/manifest.h"

namespace vanto::update {
namespace {

using testing::bytes_of;
using testing::TestSigner;

// 2027-01-10T00:00:00Z: after the release below, before its expiry.
constexpr UnixSeconds kNow = 1799539200;

// The defaults pass every check against the fixture's context, so a case that sets one field is
// refused for that field alone.
struct Fields {
    std::string version = "0.1.4";
    std::uint64_t sequence = 7;
    std::string released = "2027-01-04T12:00:00Z";
    std::string expires = "2027-02-04T12:00:00Z";
    std::string url = "https://vanto.app/desktop/VANTO-0.1.4-setup-x64.exe";
    std::string minimum_version = "0.1.0";
    int rollout = 100;
};

// Values go in without JSON escaping, so they must not hold quotes or backslashes.
std::string manifest_of(const Fields& f) {
    return "{\"version\":\"" + f.version + "\",\"sequence\":" + std::to_string(f.sequence) + ",\"released\":\"" +
           f.released + "\",\"expires\":\"" + f.expires + "\",\"url\":\"" + f.url +
           "\",\"size\":1024,\"sha256\":\"" + std::string(64, 'a') + "\",\"minimum_version\":\"" +
           f.minimum_version + "\",\"rollout\":" + std::to_string(f.rollout) + "}\n";
}

// The signer must be declared before keys, since members are initialised in order and keys copies
// the signer's public key. The other signer is left off the list on purpose.
class UpdateDecisionTest : public ::testing::Test {
protected:
    TestSigner signer{7, 0x77};
    TestSigner other{8, 0x88};
    std::vector<MinisignPublicKey> keys{signer.public_key()};
    std::vector<std::string> hosts{"vanto.app", "downloads.vanto.app"};
    std::vector<std::string> withdrawn{"0.1.5"};

    // The defaults sit below the manifest's: running 0.1.3 against 0.1.4, and highest sequence 5
    // against 7. Bucket 42 is within a rollout of 100.
    UpdateContext context(std::uint64_t highest_sequence = 5, std::uint32_t bucket = 42) const {
        UpdateContext c;
        c.running_version = web::SemanticVersion{0, 1, 3, "", ""};
        c.accepted_keys = keys;
        c.allowed_hosts = hosts;
        c.highest_sequence = highest_sequence;
        c.now = kNow;
        c.rollout_bucket = bucket;
        c.withdrawn_versions = withdrawn;
        return c;
    }
};

// Both outcomes become text, so a failed comparison shows which refusal or version came back
// instead of the expected one.
std::string describe(const UpdateDecision& decision) {
    if (const auto* refusal = std::get_if<UpdateRefusal>(&decision)) return std::string(refusal_text(*refusal));
    return "accepted " + std::get<UpdateManifest>(decision).version_text;
}

TEST_F(UpdateDecisionTest, TakesANewerSignedCurrentManifest) {
    // Several cases sit right on a limit that must still pass: sequence 7 with 7 already seen, a
    // minimum equal to the running 0.1.3, bucket 42 with rollout 43, and bucket 0 with rollout 1.
    for (const auto& [fields, highest, bucket] : std::vector<std::tuple<Fields, std::uint64_t, std::uint32_t>>{
             {Fields{}, 5, 42},
             {Fields{}, 7, 42},  // the same manifest again (a download that failed last time)
             {Fields{.version = "0.2.0-rc.1"}, 5, 42},
             {Fields{.url = "https://downloads.vanto.app/VANTO-0.1.4-setup-x64.exe"}, 5, 42},
             {Fields{.url = "https://vanto.app:8443/VANTO-0.1.4-setup-x64.exe"}, 5, 42},
             {Fields{.minimum_version = "0.1.3"}, 5, 42},
             {Fields{.rollout = 43}, 5, 42},
             {Fields{.rollout = 1}, 5, 0},
         }) {
        const std::string manifest = manifest_of(fields);
        const auto decision = decide_update(bytes_of(manifest), signer.sign(manifest), context(highest, bucket));
        EXPECT_EQ(describe(decision), "accepted " + fields.version) << manifest;
    }
}

TEST_F(UpdateDecisionTest, EachRefusal) {
    using R = UpdateRefusal;
    // The change function runs after the manifest is signed. One that edits the manifest and wants
    // to get past the signature check must therefore sign it again.
    struct Case {
        const char* name;
        Fields fields;
        R expected;
        std::function<void(std::string& manifest, std::string& signature, UpdateContext& context)> change = {};
    };
    // The edges that must refuse are here: an expiry equal to kNow, and bucket 42 with rollout 42,
    // as the bucket has to be below the rollout. Version 0.1.5 is newer than 0.1.3, so only the
    // withdrawn list can stop it. The minimum 0.1.4-beta is a pre-release but still above 0.1.3.
    const Case cases[] = {
        {"no signature", {}, R::signature_missing, [](auto&, auto& s, auto&) { s.clear(); }},
        {"another key", {}, R::signature_not_accepted,
         [this](auto& m, auto& s, auto&) { s = other.sign(m); }},
        {"a byte of the manifest changed", {}, R::signature_not_accepted,
         [](auto& m, auto&, auto&) { m[m.find("0.1.4") + 4] = '5'; }},
        {"a byte of the signature changed", {}, R::signature_not_accepted,
         [](auto&, auto& s, auto&) { s[s.find('\n') + 10] ^= 0x01; }},
        {"garbage for a signature", {}, R::signature_not_accepted, [](auto&, auto& s, auto&) { s = "<html>"; }},
        {"no accepted keys", {}, R::signature_not_accepted, [](auto&, auto&, auto& c) { c.accepted_keys = {}; }},
        {"larger than 64 KiB", {}, R::manifest_too_large,
         [this](auto& m, auto& s, auto&) {
             // The spaces alone reach the limit, so with the manifest before them the text is over
             // it. It is signed again so that the size is the only fault.
             m += std::string(kMaxManifestBytes, ' ');
             s = signer.sign(m);
         }},
        {"signed but not a manifest", {}, R::not_a_manifest,
         [this](auto& m, auto& s, auto&) {
             // Valid JSON with a good signature but only one of the fields, so the refusal has to
             // come from reading the manifest.
             m = "{\"version\":\"0.1.4\"}";
             s = signer.sign(m);
         }},
        {"lower version", {.version = "0.1.2"}, R::not_newer},
        {"equal version", {.version = "0.1.3"}, R::not_newer},
        {"equal but for build metadata", {.version = "0.1.3+win.2"}, R::not_newer},
        {"a pre-release of the running version", {.version = "0.1.3-rc.9"}, R::not_newer},
        {"rolled back before", {.version = "0.1.5"}, R::withdrawn},
        {"replayed older manifest", {.sequence = 4}, R::replayed},
        {"expired", {.expires = "2027-01-09T23:59:59Z"}, R::expired},
        {"expiring this second", {.expires = "2027-01-10T00:00:00Z"}, R::expired},
        {"running below the minimum", {.minimum_version = "0.1.4-beta"}, R::below_minimum_version},
        {"http URL", {.url = "http://vanto.app/VANTO-0.1.4-setup-x64.exe"}, R::url_not_allowed},
        {"host not allowed", {.url = "https://vanto.app.evil.example/VANTO-0.1.4-setup-x64.exe"}, R::url_not_allowed},
        {"a user name in the URL", {.url = "https://vanto.app@evil.example/x.exe"}, R::url_not_allowed},
        {"a user of the allowed host", {.url = "https://me@vanto.app/x.exe"}, R::url_not_allowed},
        {"not a URL", {.url = "https://"}, R::url_not_allowed},
        {"bucket at the rollout", {.rollout = 42}, R::not_in_rollout},
        {"no rollout yet", {.rollout = 0}, R::not_in_rollout},
    };
    for (const auto& c : cases) {
        std::string manifest = manifest_of(c.fields);
        // Signed before the change, so a case that alters one manifest byte leaves a signature
        // over the old text.
        std::string signature = signer.sign(manifest);
        UpdateContext ctx = context();
        // Cases that only set fields leave this empty, and calling an empty std::function would
        // throw.
        if (c.change) c.change(manifest, signature, ctx);
        const auto decision = decide_update(bytes_of(manifest), signature, ctx);
        EXPECT_EQ(describe(decision), refusal_text(c.expected)) << c.name;
    }
}

TEST(AllowedDownloadUrl, ComparesTheParsedHost) {
    const std::vector<std::string> hosts{"vanto.app", "127.0.0.1"};
    for (const std::string_view url : {"https://vanto.app/a.exe", "https://VANTO.app/a.exe", "https://127.0.0.1:8443/a",
                                       "https://0x7f.0.0.1/a", "https://vanto.app./a.exe"}) {
        // The last is another host to a TLS client, and refused with it.
        const bool expected = url != std::string_view("https://vanto.app./a.exe");
        // Upper case in the host and a port of its own make no difference to the match, but a
        // trailing dot does.
        EXPECT_EQ(is_allowed_download_url(url, hosts), expected) << url;
    }
    // An upper-case scheme is still http and refused. An allowed name in the path does not count
    // as the host, and a text without a scheme is no URL here.
    for (const std::string_view url : {"HTTP://vanto.app/a.exe", "ftp://vanto.app/a", "https://evil.example/vanto.app",
                                       "file:///C:/a.exe", "vanto.app/a.exe"}) {
        EXPECT_FALSE(is_allowed_download_url(url, hosts)) << url;
    }
}

}  // namespace
}  // namespace vanto::update
