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

TEST(SiteModelTest, TheSchemeOfTheAddressIsReadAndSetApart) {
    struct Case {
        std::string address;
        std::string scheme;
        std::string rest;
    };
    const std::vector<Case> cases{
        {"https://127.0.0.1:22443", "https", "127.0.0.1:22443"},
        {"  HTTP://office.example/base ", "http", "office.example/base"},
        {"ftp://jean:secret@host:21/dictees", "ftp", "jean:secret@host:21/dictees"},
        {"office.example:8443", "", "office.example:8443"},
        // A user name with a password, or "://" further on, is no scheme.
        {"jean:secret@host", "", "jean:secret@host"},
        {"host/chemin?u=a://b", "", "host/chemin?u=a://b"},
        {"://host", "", "://host"},
        {"https://", "https", ""},
        {" \t", "", ""},
    };
    for (const auto& c : cases) {
        SiteModel site;
        site.address = c.address;
        EXPECT_EQ(site.addressScheme(), c.scheme) << c.address;
        EXPECT_EQ(site.addressWithoutScheme(), c.rest) << c.address;
    }
}

} // namespace
} // namespace orvaneh
