#include "test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace dorvika::test {

namespace {

void openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"openssl"_s, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("openssl %s failed: %s", qPrintable(arguments.join(u' ')), process.readAll().constData());
}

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

const QStringList ecKey{u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                        u"ec_paramgen_curve:P-256"_s, u"-nodes"_s};

void selfSigned(const QString &folder, const QString &name, const QStringList &extensions)
{
    QStringList arguments{u"req"_s, u"-x509"_s};
    arguments << ecKey
              << QStringList{u"-keyout"_s, name + u".key"_s, u"-out"_s, name + u".crt"_s,
                             u"-days"_s, u"30"_s, u"-subj"_s,
                             u"/CN="_s + name};
    for (const QString &extension : extensions)
        arguments << u"-addext"_s << extension;
    openssl(folder, arguments);
}

TestCertificates make()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder for the test certificates");
    const QString folder = dir.path();
    const QString ipName = u"subjectAltName=IP:127.0.0.1"_s;

    selfSigned(folder, u"pinned"_s, {ipName});
    selfSigned(folder, u"other"_s, {ipName});
    selfSigned(folder, u"authority"_s,
               {u"basicConstraints=critical,CA:TRUE"_s,
                u"keyUsage=critical,keyCertSign,cRLSign"_s});

    QStringList request{u"req"_s};
    request << ecKey
            << QStringList{u"-keyout"_s, u"leaf.key"_s, u"-out"_s,
                           u"leaf.csr"_s, u"-subj"_s, u"/CN=127.0.0.1"_s};
    openssl(folder, request);
    QFile extensions(folder + u"/leaf.ext"_s);
    if (!extensions.open(QIODevice::WriteOnly))
        qFatal("cannot write the certificate extensions");
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                     "keyUsage=critical,digitalSignature\n");
    extensions.close();
    openssl(folder, {u"x509"_s, u"-req"_s, u"-in"_s, u"leaf.csr"_s,
                     u"-CA"_s, u"authority.crt"_s, u"-CAkey"_s,
                     u"authority.key"_s, u"-CAcreateserial"_s, u"-days"_s,
                     u"30"_s, u"-extfile"_s, u"leaf.ext"_s,
                     u"-out"_s, u"leaf.crt"_s});

    return TestCertificates{load(folder, u"pinned"_s), load(folder, u"other"_s),
                            load(folder, u"authority"_s).certificate, load(folder, u"leaf"_s)};
}

} // namespace

const TestCertificates &TestCertificates::get()
{
    static const TestCertificates certificates = make();
    return certificates;
}

} // namespace dorvika::test
