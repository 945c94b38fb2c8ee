// TestPki.h: a small certificate authority made by the openssl command in a private directory.
//
// The TLS tests trust its root through SSL_CERT_FILE and issue server and client certificates
// from it (or from an intermediate, or from a second root nobody trusts). Keys are P-256 and
// each certificate takes one openssl run, so a test makes only what it uses. Every name is a
// file stem in the directory: "<name>.pem" the certificate, "<name>.key" its key.
#pragma once

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

#include "testsupport/ScratchDir.h"

class TestPki {
public:
    bool ok() const { return m_dir.ok() && m_ok; }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    std::string pem(const std::string& name) const { return file(name + ".pem"); }
    std::string key(const std::string& name) const { return file(name + ".key"); }

    // A self-signed CA certificate.
    void makeRoot(const std::string& name, const std::string& commonName) {
        make(name, commonName, "", kCaExtensions);
    }

    void makeIntermediate(const std::string& name, const std::string& commonName, const std::string& issuer) {
        make(name, commonName, issuer, kCaExtensions);
    }

    // A TLS server certificate for `altNames` ("DNS:a.test,IP:127.0.0.1").
    void makeServer(const std::string& name, const std::string& altNames, const std::string& issuer) {
        make(name, "Quillmark test server", issuer, serverExtensions(altNames));
    }

    // A server certificate whose validity ended a day ago (openssl req refuses negative days,
    // so this one goes through a request signed by openssl x509).
    void makeExpiredServer(const std::string& name, const std::string& altNames, const std::string& issuer) {
        std::ofstream(file(name + ".ext")) << "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName="
                                           << altNames << "\n";
        run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + key(name) +
            " -subj '/CN=Quillmark test server' | openssl x509 -req -CA " + pem(issuer) + " -CAkey " + key(issuer) +
            " -set_serial " + std::to_string(++m_serial) + " -days -1 -extfile " + file(name + ".ext") + " -out " +
            pem(name));
    }

    void makeSelfSigned(const std::string& name, const std::string& altNames) {
        make(name, "Quillmark self-signed", "", serverExtensions(altNames));
    }

    void makeClient(const std::string& name, const std::string& commonName, const std::string& issuer) {
        make(name, commonName, issuer, " -addext basicConstraints=CA:FALSE -addext extendedKeyUsage=clientAuth");
    }

    // Files joined into one, in order (the client's store: certificate and key).
    void concatenate(const std::string& target, std::initializer_list<std::string> sources) {
        std::ofstream out(file(target), std::ios::binary);
        for (const std::string& source : sources) {
            std::ifstream in(file(source), std::ios::binary);
            out << in.rdbuf();
        }
    }

private:
    static constexpr const char* kCaExtensions =
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";

    static std::string serverExtensions(const std::string& altNames) {
        return " -addext basicConstraints=CA:FALSE -addext extendedKeyUsage=serverAuth -addext subjectAltName=" +
               altNames;
    }

    // One run: a new key and its certificate, self-signed when `issuer` is empty.
    void make(const std::string& name, const std::string& commonName, const std::string& issuer,
              const std::string& extensions) {
        std::string signer = issuer.empty() ? "" : " -CA " + pem(issuer) + " -CAkey " + key(issuer);
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + key(name) +
            " -subj '/CN=" + commonName + "'" + signer + " -set_serial " + std::to_string(++m_serial) +
            " -days 2" + extensions + " -out " + pem(name));
    }

    void run(const std::string& command) {
        if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0) m_ok = false;
    }

    ScratchDir m_dir;
    bool m_ok = true;
    int m_serial = 1000;
};
