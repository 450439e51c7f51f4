#pragma once

#include "Platform/network/FtpSecurity.h"

#include <cstdint>
#include <string>

namespace orvaneh {

// One server configuration: where dictations go and how. Types as the transports read them:
// 1 FTP, 2 and 7 web service, 3 and 4 not sent, 6 the transcription service.
struct SiteModel {
    std::int32_t idSite = 0; // 0: not stored or not found
    std::string name;
    std::string address;
    std::string login;
    std::string mdp;            // in the desktop's keyring, else in clear in the database; never logged
    std::int32_t typeSite = -1; // -1: no site
    bool selected = false;      // the default site
    bool emailPropose = false;
    // FTP sites only: whether their transfers are encrypted (see FtpsMode); plain FTP by default,
    // as every site stored before the choice existed.
    FtpSecurity ftps = FtpSecurity::Plain;
    // The password is in the keyring, which this session cannot reach: mdp is empty and must not
    // be sent. Saving the record as it is leaves the password where it is.
    bool mdpUnavailable = false;

    // An empty record stands for "no usable site".
    bool exists() const { return typeSite != -1; }

    // The password written in the address ("ftp://jean:secret@host" or "jean:secret@host"),
    // "" when there is none.
    std::string passwordInAddress() const;
    // The address with that password hidden ("ftp://jean:***@host"), for lists and messages.
    std::string addressForDisplay() const;
    // The scheme the address is written with ("https" of "https://host"), in lower case; "" when
    // it has none. Spaces before it are not part of the address.
    std::string addressScheme() const;
    // The address without that scheme and the spaces around it ("host:8443/base").
    std::string addressWithoutScheme() const;
    // Why nothing can be sent to or imported from the site while mdpUnavailable, and how to give
    // the password again, in French.
    std::string passwordOutOfReachMessage() const;
};

} // namespace orvaneh
