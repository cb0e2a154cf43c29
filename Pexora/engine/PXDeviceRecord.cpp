/*
 * Builds device records: each scanner item's facts are read once into a Member, items whose
 * identity keys overlap are grouped with a union-find, and each group is folded into one record.
 * merge drops null items and placeholders, links items that share any address, MAC or source key,
 * forms groups in order of their first item and builds each record through the private
 * constructor. That constructor fixes the member order by type, then id, and every "first" choice
 * of name, MAC, vendor and evidence follows that order. The public constructor takes the same path
 * for a given list without grouping. merge then orders the records by classification rank, natural
 * name order and id.
 */
#include "Pexora/engine/PXDeviceRecord.h"

#include "Pexora/engine/PXScannerInProgressItem.h"
#include "Pexora/engine/PXTextOrder.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <arpa/inet.h>

#include <algorithm>
#include <numeric>
#include <vector>

// item borrows the item from the caller's list, so a Member is used only while that list is alive,
// within one merge or constructor call.
struct PXDeviceRecord::Member {
    const PXScannerItem *item = nullptr;
    QString id;
    PXScannerItemType type = PXScannerItemType::other;
    QString name;
    QStringList addrs; // normalised
    std::optional<QString> macAddress;
    std::optional<QString> vendor;
    std::optional<QString> hostname;
    PXDeviceClassification classification = PXDeviceClassification::unknown;
    int confidence = 0;
    QStringList identityKeys; // may repeat a key
};

namespace {

using Member = PXDeviceRecord::Member;

// The zone suffix (%en0) goes and case is folded, so one host keys alike from every source.
// Most texts are plain ASCII already in the wanted form; they keep sharing their data then.
bool isAsciiWithout(const QString &text, char16_t from, char16_t to, char16_t also = 0)
{
    // True when every code unit is below 0x80, outside [from, to] and not `also`; the zero default
    // of `also` turns the extra test off.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= from && u <= to) || (also && u == also))
            return false;
    }
    return true;
}

QString normalisedAddress(const QString &address)
{
    if (isAsciiWithout(address, u'A', u'Z', u'%'))
        return address;
    const qsizetype zone = address.indexOf(QLatin1Char('%'));
    return (zone < 0 ? address : address.left(zone)).toLower();
}

// "aa:bb:cc:dd:ee:ff" becomes "AA:BB:CC:DD:EE:FF"; text with no lower-case ASCII letter and no
// non-ASCII is returned as is.
QString upperCased(const QString &text)
{
    return isAsciiWithout(text, u'a', u'z') ? text : text.toUpper();
}

QStringList identityKeysOf(const Member &m)
{
    QStringList keys;
    keys.reserve(m.addrs.size() + 1);
    for (const QString &a : m.addrs)
        keys.append(QLatin1String("address:") + a);
    if (m.macAddress)
        keys.append(QLatin1String("mac:") + upperCased(*m.macAddress));
    // The id is lower-cased, so ids that differ only in case give the same key.
    if (keys.isEmpty())
        keys.append(QLatin1String("source:") + PXScannerItemTypes::rawValue(m.type) + QLatin1Char(':') + m.id.toLower());
    return keys;
}

// Each accessor of the item is called once here; everything later reads the Member.
Member memberOf(const PXScannerItem &item)
{
    Member m;
    m.item = &item;
    m.id = item.id();
    m.type = item.type();
    m.name = item.name();
    m.addrs = item.addrs();
    // When every address is already in normal form the list is kept whole instead of being
    // rewritten entry by entry.
    const bool normal = std::all_of(m.addrs.cbegin(), m.addrs.cend(),
                                    [](const QString &a) { return isAsciiWithout(a, u'A', u'Z', u'%'); });
    if (!normal) {
        for (QString &a : m.addrs)
            a = normalisedAddress(a);
    }
    m.macAddress = item.macAddress();
    m.vendor = item.vendor();
    m.hostname = item.hostname();
    m.classification = item.classification();
    m.confidence = item.confidence();
    // The keys are built after normalisation, so they carry the normalised addresses.
    m.identityKeys = identityKeysOf(m);
    return m;
}

// Appends the values not seen before, keeping the first of equal ones. Most records hold a few
// entries, where a scan of the list beats hashing; large ones switch to a set.
template <typename T>
class FirstOccurrence
{
public:
    explicit FirstOccurrence(QList<T> &out)
        : m_out(out)
    {
    }

    // Below 16 entries a linear contains decides; from 16 on, the set is seeded once from the list
    // and then kept in step. The list must grow only through add once the set exists, or the set
    // would miss entries.
    void add(const T &value)
    {
        if (m_out.size() < linearLimit) {
            if (m_out.contains(value))
                return;
        } else {
            if (m_seen.isEmpty())
                m_seen = QSet<T>(m_out.cbegin(), m_out.cend());
            if (m_seen.contains(value))
                return;
            m_seen.insert(value);
        }
        m_out.append(value);
    }

private:
    static constexpr qsizetype linearLimit = 16;
    QList<T> &m_out;
    QSet<T> m_seen;
};

// Placeholders are told apart by their dynamic type alone.
bool isPlaceholder(const PXScannerItem &item)
{
    return dynamic_cast<const PXScannerInProgressItem *>(&item) != nullptr;
}

// toLatin1 turns characters outside Latin-1 into '?', so such text never parses. A NUL would end
// the C string early and let a prefix parse, so it is rejected first.
bool parsesAsAddress(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    if (latin.contains('\0'))
        return false;
    // Sized for IPv6, which also holds an IPv4 result.
    unsigned char buffer[sizeof(struct in6_addr)];
    if (inet_pton(AF_INET, latin.constData(), buffer) == 1)
        return true;
    // A scoped IPv6 literal (fe80::1%en0) is still an address.
    const qsizetype zone = latin.indexOf('%');
    const QByteArray bare = zone < 0 ? latin : latin.left(zone);
    return inet_pton(AF_INET6, bare.constData(), buffer) == 1;
}

// Whether a member's name is fit to name a device: not empty, not a dash, not an address.
bool isDescriptiveName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String("-") && !parsesAsAddress(name);
}

// The natural, locale-aware order of names: case-insensitive, digit runs by value. One collator
// per thread, rebuilt when the default locale changes.
QCollator &nameCollator()
{
    // Per thread, because QCollator may not be shared across threads without care; the default
    // locale's name is compared on every call.
    thread_local QString localeName;
    thread_local std::optional<QCollator> collator;
    const QLocale locale;
    if (!collator || localeName != locale.name()) {
        localeName = locale.name();
        collator.emplace(locale);
        collator->setNumericMode(true);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    return *collator;
}

} // namespace

// Null items are skipped, but placeholders are kept here, unlike in merge. The Member pointers are
// taken only after facts is full, so they stay valid while the private constructor runs. An
// all-null list leaves the group empty: a debug build asserts, otherwise the record keeps its
// default fields.
PXDeviceRecord::PXDeviceRecord(const PXScannerItemList &members, const QDateTime &seenAt)
{
    std::vector<Member> facts;
    facts.reserve(size_t(members.size()));
    for (const PXScannerItemPtr &item : members) {
        if (item)
            facts.push_back(memberOf(*item));
    }
    QList<const Member *> group;
    group.reserve(qsizetype(facts.size()));
    for (const Member &m : facts)
        group.append(&m);
    *this = PXDeviceRecord(group, seenAt);
}

// The list comes by value so this copy can be re-sorted.
PXDeviceRecord::PXDeviceRecord(QList<const Member *> members, const QDateTime &seenAt)
    : m_firstSeen(seenAt)
    , m_lastSeen(seenAt)
{
    Q_ASSERT(!members.isEmpty());
    if (members.isEmpty())
        return;

    // Members are ordered by type value, then id in PXTextOrder; stable, so equal keys keep the
    // caller's order.
    std::stable_sort(members.begin(), members.end(), [](const Member *a, const Member *b) {
        if (a->type != b->type)
            return static_cast<int>(a->type) < static_cast<int>(b->type);
        return PXTextOrder::less(a->id, b->id);
    });

    // Addresses are deduplicated across all members and then sorted, so m_addrs is unique and
    // ascending, and front() is its smallest entry.
    FirstOccurrence<QString> addresses(m_addrs);
    for (const Member *m : members) {
        for (const QString &a : m->addrs)
            addresses.add(a);
    }
    std::sort(m_addrs.begin(), m_addrs.end(), PXTextOrder::less);

    // The first of the members ordered by rank, then by higher confidence; member order breaks ties.
    const Member *strongest = members.front();
    // A lower rank wins; e.g. ranks [2, 1, 1] with confidences [90, 40, 70] pick the third member,
    // and an equal rank with equal confidence keeps the earlier member.
    for (const Member *m : members) {
        const int r = PXDeviceClassifications::rank(m->classification);
        const int best = PXDeviceClassifications::rank(strongest->classification);
        if (r < best || (r == best && m->confidence > strongest->confidence))
            strongest = m;
    }
    m_classification = strongest->classification;
    m_confidence = strongest->confidence;

    // An empty host name names nothing; it falls through to the next rule.
    for (const Member *m : members) {
        if (m->hostname && !m->hostname->isEmpty()) {
            m_hostname = *m->hostname;
            break;
        }
    }
    if (!m_hostname) {
        for (const Member *m : members) {
            if (isDescriptiveName(m->name)) {
                m_hostname = m->name;
                break;
            }
        }
    }
    // The fallbacks are the smallest address, then the strongest member's own name, which may be
    // empty or "-".
    if (m_hostname)
        m_name = *m_hostname;
    else if (!m_addrs.isEmpty())
        m_name = m_addrs.front();
    else
        m_name = strongest->name;

    // MAC and vendor are chosen independently, so they may come from different members.
    for (const Member *m : members) {
        if (!m_macAddress && m->macAddress)
            m_macAddress = m->macAddress;
        if (!m_vendor && m->vendor)
            m_vendor = m->vendor;
    }

    if (m_macAddress)
        m_id = QLatin1String("mac:") + upperCased(*m_macAddress);
    else if (!m_addrs.isEmpty())
        m_id = QLatin1String("network:") + m_addrs.front();
    else
        m_id = QLatin1String("source:") + PXScannerItemTypes::rawValue(strongest->type) + QLatin1Char(':')
            + strongest->id.toLower();

    // Members are ordered by type already, so equal types are neighbours.
    for (qsizetype i = 0; i < members.size(); ++i) {
        // Only the first of each run of equal types is kept; the list is then re-sorted by text,
        // which may differ from the enum order.
        if (i == 0 || members[i]->type != members[i - 1]->type)
            m_sourceTypes.append(PXScannerItemTypes::rawValue(members[i]->type));
    }
    std::sort(m_sourceTypes.begin(), m_sourceTypes.end(), PXTextOrder::less);

    m_desc = (m_addrs.isEmpty() ? m_sourceTypes : m_addrs).join(QLatin1String(", "));

    // Each member's evidence is fetched once and kept, so the reserve below is exact.
    std::vector<QList<PXDeviceEvidence>> lists;
    lists.reserve(size_t(members.size()));
    qsizetype total = 0;
    for (const Member *m : members) {
        lists.push_back(m->item->evidence());
        total += lists.back().size();
    }
    m_evidence.reserve(total);
    // Evidence counts as a duplicate only when source, detail and strength all match; the first
    // copy in member order is kept.
    FirstOccurrence<PXDeviceEvidence> evidence(m_evidence);
    for (const auto &list : lists) {
        for (const PXDeviceEvidence &e : list)
            evidence.add(e);
    }

    // The count includes repeated keys, so it is an upper bound for the set.
    qsizetype keyCount = 0;
    for (const Member *m : members)
        keyCount += m->identityKeys.size();
    m_identityKeys.reserve(keyCount);
    for (const Member *m : members) {
        for (const QString &key : m->identityKeys)
            m_identityKeys.insert(key);
    }
}

// Null items and in-progress placeholders are left out before grouping; an empty result leaves an
// empty list.
QList<PXDeviceRecord> PXDeviceRecord::merge(const PXScannerItemList &items, const QDateTime &now)
{
    std::vector<Member> facts;
    facts.reserve(size_t(items.size()));
    for (const PXScannerItemPtr &item : items) {
        if (item && !isPlaceholder(*item))
            facts.push_back(memberOf(*item));
    }
    const size_t n = facts.size();
    if (n == 0)
        return {};

    // Union-find by size with path halving over the items that share an identity key.
    std::vector<size_t> parent(n);
    std::vector<size_t> groupSize(n, 1);
    std::iota(parent.begin(), parent.end(), size_t(0));
    // Path halving: each step points x at its grandparent, shortening later searches.
    auto find = [&parent](size_t x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    // Joining two items already in one group does nothing, so repeated keys are harmless.
    auto join = [&](size_t i, size_t j) {
        size_t ri = find(i);
        size_t rj = find(j);
        if (ri == rj)
            return;
        // The larger group keeps its root; on equal sizes the root of i's group does.
        if (groupSize[ri] < groupSize[rj])
            std::swap(ri, rj);
        parent[rj] = ri;
        groupSize[ri] += groupSize[rj];
    };

    QHash<QString, size_t> firstByKey;
    firstByKey.reserve(qsizetype(n) * 2);
    for (size_t i = 0; i < n; ++i) {
        for (const QString &key : std::as_const(facts[i].identityKeys)) {
            const auto it = firstByKey.constFind(key);
            if (it != firstByKey.constEnd())
                join(i, *it);
            else
                firstByKey.insert(key, i);
        }
    }

    // Groups in order of their first item; members in item order.
    constexpr size_t noGroup = size_t(-1);
    // Groups are numbered as their roots are first met, so group order follows the first item of
    // each group.
    std::vector<size_t> groupOfRoot(n, noGroup);
    std::vector<QList<const Member *>> groups;
    for (size_t i = 0; i < n; ++i) {
        size_t &g = groupOfRoot[find(i)];
        if (g == noGroup) {
            g = groups.size();
            groups.emplace_back();
        }
        groups[g].append(&facts[i]);
    }

    QList<PXDeviceRecord> records;
    records.reserve(qsizetype(groups.size()));
    // Every record gets `now` as both first and last seen.
    for (const auto &group : groups)
        records.append(PXDeviceRecord(group, now));

    // Sort keys once per record: a collator comparison per sort step would dominate the merge.
    QCollator &collator = nameCollator();
    std::vector<QCollatorSortKey> nameKeys;
    nameKeys.reserve(size_t(records.size()));
    for (const PXDeviceRecord &r : std::as_const(records))
        nameKeys.push_back(collator.sortKey(r.m_name));

    std::vector<int> order(size_t(records.size()));
    std::iota(order.begin(), order.end(), 0);
    // Stable, so records equal in rank, name and id keep their group order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const PXDeviceRecord &ra = records[a];
        const PXDeviceRecord &rb = records[b];
        const int rankA = PXDeviceClassifications::rank(ra.m_classification);
        const int rankB = PXDeviceClassifications::rank(rb.m_classification);
        if (rankA != rankB)
            return rankA < rankB;
        const int byName = nameKeys[size_t(a)].compare(nameKeys[size_t(b)]);
        if (byName != 0)
            return byName < 0;
        return PXTextOrder::less(ra.m_id, rb.m_id);
    });

    QList<PXDeviceRecord> sorted;
    sorted.reserve(records.size());
    // Moving out by index leaves records in a moved-from state; it is discarded on return.
    for (int i : order)
        sorted.append(std::move(records[i]));
    return sorted;
}

// The same keys the merge uses for this item, with repeats collapsed; placeholders get keys too.
QSet<QString> PXDeviceRecord::identityKeys(const PXScannerItem &item)
{
    const QStringList keys = memberOf(item).identityKeys;
    return QSet<QString>(keys.cbegin(), keys.cend());
}

// The type is set to device, the value the constructors already leave in place.
PXDeviceRecord PXDeviceRecord::with(const QDateTime &firstSeen, const QDateTime &lastSeen) const
{
    PXDeviceRecord copy = *this;
    copy.m_firstSeen = firstSeen;
    copy.m_lastSeen = lastSeen;
    copy.m_type = PXScannerItemType::device;
    return copy;
}

// Only the id changes; identity keys and all other fields are kept.
PXDeviceRecord PXDeviceRecord::withID(const QString &id) const
{
    PXDeviceRecord copy = *this;
    copy.m_id = id;
    return copy;
}

// The smallest address in PXTextOrder, since m_addrs is kept sorted.
std::optional<QString> PXDeviceRecord::addr() const
{
    if (m_addrs.isEmpty())
        return std::nullopt;
    return m_addrs.front();
}
