#include "Classes/core/SiteModel.h"

#include <gtest/gtest.h>

namespace orvaneh {
namespace {

TEST(SiteModelTest, APasswordWrittenInTheAddressIsFoundAndHidden) {
    struct Case {
        std::string address;
        std::string password;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"ftp://jean:secret@host", "secret", "ftp://jean:***@host"},
        {"ftp://jean:s@c:r/t@host:21/dictees", "s@c:r/t", "ftp://jean:***@host:21/dictees"},
        {"jean:secret@office.example:8443", "secret", "jean:***@office.example:8443"},
        {"https://office.example:8443/chemin", "", "https://office.example:8443/chemin"},
        {"ftp://jean@host", "", "ftp://jean@host"},
        {"jean:@host", "", "jean:@host"},
        {"host/dossier:a@b", "", "host/dossier:a@b"},
        {"127.0.0.1:2121", "", "127.0.0.1:2121"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SiteModel site;
        site.address = c.address;
        EXPECT_EQ(site.passwordInAddress(), c.password) << c.address;
        EXPECT_EQ(site.addressForDisplay(), c.shown) << c.address;
    }
}

} // namespace
} // namespace orvaneh
