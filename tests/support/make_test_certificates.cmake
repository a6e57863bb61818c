# cmake -DDIR=<folder> -P make_test_certificates.cmake
# The loopback TLS servers' certificates, made once at build time with the openssl command (P-256
# keys, like the real feed's), all naming 127.0.0.1 as an IP address: two self-signed ones (the
# feed's pinned certificate and another), a test authority, and a leaf signed by it; and two more
# signed by it that fail verification: one expired, one made out to another address.
file(MAKE_DIRECTORY ${DIR})
function(openssl)
  execute_process(COMMAND openssl ${ARGN} WORKING_DIRECTORY ${DIR} RESULT_VARIABLE failed
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${out}")
  endif()
endfunction()
set(ec_key -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
# Long-lived, so that an old build folder's tests still run.
set(days 3650)

openssl(req -x509 ${ec_key} -keyout pinned.key -out pinned.crt -days ${days} -subj /CN=pinned
        -addext subjectAltName=IP:127.0.0.1)
openssl(req -x509 ${ec_key} -keyout other.key -out other.crt -days ${days} -subj /CN=other
        -addext subjectAltName=IP:127.0.0.1)
openssl(req -x509 ${ec_key} -keyout authority.key -out authority.crt -days ${days} -subj /CN=authority
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign)
openssl(req ${ec_key} -keyout leaf.key -out leaf.csr -subj /CN=127.0.0.1)
file(WRITE ${DIR}/leaf.ext "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                           "keyUsage=critical,digitalSignature\n")
openssl(x509 -req -in leaf.csr -CA authority.crt -CAkey authority.key -CAcreateserial -days ${days}
        -extfile leaf.ext -out leaf.crt)
# Valid until a day before it was made (the least openssl x509 allows).
openssl(req ${ec_key} -keyout expired.key -out expired.csr -subj /CN=127.0.0.1)
openssl(x509 -req -in expired.csr -CA authority.crt -CAkey authority.key -CAcreateserial -days -1
        -extfile leaf.ext -out expired.crt)
openssl(req ${ec_key} -keyout elsewhere.key -out elsewhere.csr -subj /CN=elsewhere.example)
file(WRITE ${DIR}/elsewhere.ext "subjectAltName=DNS:elsewhere.example\nbasicConstraints=CA:FALSE\n"
                                "extendedKeyUsage=serverAuth\nkeyUsage=critical,digitalSignature\n")
openssl(x509 -req -in elsewhere.csr -CA authority.crt -CAkey authority.key -CAcreateserial -days ${days}
        -extfile elsewhere.ext -out elsewhere.crt)
