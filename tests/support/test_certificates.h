#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace dorvika::test {

struct CertifiedKey
{
    QSslCertificate certificate;
    QSslKey key;
};

// Certificates for the loopback TLS servers, made once at build time with the openssl command
// (P-256 keys, like the real feed's). All name 127.0.0.1 as an IP address.
struct TestCertificates
{
    CertifiedKey pinned;          // self-signed: the feed's pinned certificate
    CertifiedKey otherSelfSigned; // self-signed with another key
    QSslCertificate authority;    // a test certificate authority
    CertifiedKey signedByAuthority;
    CertifiedKey expired;   // signed by the authority, no longer valid
    CertifiedKey wrongName; // signed by the authority for elsewhere.example

    static const TestCertificates &get();
};

} // namespace dorvika::test
