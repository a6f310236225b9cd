// The libpq session's connect: host names looked up ahead of libpq, so that it reaches
// addresses without a name service of its own while keeping the names.
#include "platform/db/dbpgbackend.h"
#include "support/qtprint.h"

#include <arpa/inet.h>
#include <cctype>
#include <gtest/gtest.h>

namespace {

using Keywords = TDBPgBackend::Keywords;

// Passes connection keywords straight to TDBPgBackend::WithHostAddresses and checks the list that
// comes back, without opening a connection. Host, port and hostaddr are comma lists whose entries
// belong together by position, so the tests compare them entry by entry, or with repeats collapsed
// where the number depends on how many addresses the machine gives a name. The lookups are real,
// so localhost has to resolve where the tests run.
QByteArray keyword(const Keywords &keywords, const QByteArray &name)
{
    for (const auto &kv : keywords)
        if (kv.first == name)
            return kv.second;
    // A marker and not an empty value, so that a keyword left out can be told from one given as
    // empty.
    return "<none>";
}

// A list keyword with runs of the same entry written once: a name that has several
// addresses (localhost may have two) is repeated once per address.
QByteArray collapsed(const QByteArray &list)
{
    QByteArrayList out;
    for (const QByteArray &entry : list.split(','))
        if (out.isEmpty() || out.last() != entry)
            out.append(entry);
    return out.join(',');
}

bool isAddress(const QByteArray &text)
{
    // The 16 bytes of an IPv6 address also have room for the 4 of an IPv4 one, so one buffer
    // serves both tries. inet_pton reads numeric text only and looks nothing up.
    in6_addr address{};
    return ::inet_pton(AF_INET, text.constData(), &address) == 1 || ::inet_pton(AF_INET6, text.constData(), &address) == 1;
}

struct LookupCase {
    const char *what;
    QByteArray host;
    QByteArray port;
    QByteArray hostAfter;  // runs collapsed; "<none>": the keyword is left out
    bool addresses;        // hostaddr is given: a number for every name, empty for the rest
    QByteArray portAfter;  // runs collapsed
};

class HostAddresses : public ::testing::TestWithParam<LookupCase> {};

TEST_P(HostAddresses, PairEveryNameWithItsAddresses)
{
    const LookupCase &c = GetParam();
    const Keywords in{{"dbname", "d"}, {"host", c.host}, {"port", c.port}};
    const Keywords out = TDBPgBackend::WithHostAddresses(in, [] {});
    const QByteArray hosts = keyword(out, "host");
    EXPECT_EQ(collapsed(hosts), c.hostAfter);
    EXPECT_EQ(collapsed(keyword(out, "port")), c.portAfter);
    EXPECT_EQ(keyword(out, "dbname"), "d") << "other keywords stay";
    if (!c.addresses) {
        EXPECT_EQ(keyword(out, "hostaddr"), "<none>");
        return;
    }
    const QByteArrayList hostList = hosts.split(',');
    const QByteArrayList addrList = keyword(out, "hostaddr").split(',');
    // Stops the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(addrList.size(), hostList.size()) << "libpq pairs them one to one";
    for (qsizetype i = 0; i < hostList.size(); ++i) {
        if (isAddress(hostList[i]))
            EXPECT_TRUE(addrList[i].isEmpty()) << hostList[i].constData();
        else
            EXPECT_TRUE(isAddress(addrList[i])) << hostList[i].constData() << " " << addrList[i].constData();
    }
}

// In the case with two ports, a localhost with two addresses gives 5433,5434,5434, which collapses
// to the expected text. The .invalid ending is reserved and does not resolve; in a list such a
// name is dropped as long as another host remains.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostAddresses,
    ::testing::Values(
        LookupCase{"an address is left to libpq", "127.0.0.1", "5432", "127.0.0.1", false, "5432"},
        LookupCase{"an IPv6 address is left to libpq", "::1", "5432", "::1", false, "5432"},
        LookupCase{"a socket folder is left to libpq", "/run/postgresql", "5432", "/run/postgresql", false, "5432"},
        LookupCase{"a name gets its addresses and keeps the name", "localhost", "5432", "localhost", true, "5432"},
        LookupCase{"in a list only names are looked up", "127.0.0.2,localhost", "5432", "127.0.0.2,localhost", true,
                   "5432"},
        LookupCase{"a port per host follows its host", "127.0.0.2,localhost", "5433,5434", "127.0.0.2,localhost",
                   true, "5433,5434"},
        LookupCase{"an unknown name in a list is passed over", "no-such-host.invalid,localhost", "5432", "localhost",
                   true, "5432"}),
    [](const auto &info) {
        std::string name = info.param.what;
        // GoogleTest accepts only letters, digits and underscores here. The cast matters because
        // isalnum is undefined for negative values, which a plain char can have.
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(HostAddressesOf, AnUnknownNameIsLibpqsErrorAndGivenAddressesAreKept)
{
    try {
        // With no other host to fall back on, the unknown name is an error. Only the start of the
        // message is compared, as the resolver's own text after it differs between systems.
        TDBPgBackend::WithHostAddresses({{"host", "no-such-host.invalid"}}, [] {});
        FAIL() << "an unknown name was accepted";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Kind(), TDBErrorKind::Connection);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("could not translate host name \"no-such-host.invalid\" "
                                                          "to address: ")))
            << e.what();
    }
    // A hostaddr that is already given is kept, and the whole list comes back unchanged, without
    // the addresses of localhost.
    const Keywords chosen{{"host", "localhost"}, {"hostaddr", "127.0.0.9"}};
    EXPECT_EQ(TDBPgBackend::WithHostAddresses(chosen, [] {}), chosen);
}

} // namespace
