/*
 * Reads the certificates and keys for the loopback servers from the build's certificate directory
 * on the first call of get(). Later calls return the same set. A file that cannot be opened or
 * parsed ends the test process through qFatal, so callers never meet a null certificate or key.
 */
#include "test_certificates.h"

#include <QFile>
#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace dorvika::test {

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

CertifiedKey load(const QString &folder, const QString &name)
{
    CertifiedKey pair{QSslCertificate(readFile(folder + u'/' + name + u".crt"_s), QSsl::Pem),
                      QSslKey(readFile(folder + u'/' + name + u".key"_s), QSsl::Ec, QSsl::Pem)};
    if (pair.certificate.isNull() || pair.key.isNull())
        qFatal("cannot load the test certificate %s", qPrintable(name));
    return pair;
}

TestCertificates loadAll()
{
    const QString folder = QStringLiteral(TEST_CERTIFICATE_DIR);
    // The authority's key file must load too, though only the certificate is kept.
    return TestCertificates{load(folder, u"pinned"_s), load(folder, u"other"_s),
                            load(folder, u"authority"_s).certificate, load(folder, u"leaf"_s), load(folder, u"expired"_s),
                            load(folder, u"elsewhere"_s)};
}

} // namespace

const TestCertificates &TestCertificates::get()
{
    static const TestCertificates certificates = loadAll();
    return certificates;
}

} // namespace dorvika::test
