/*
 * Presents one A2L node as a signal and one A2L group as a signal group. Names and value
 * descriptions are copied at construction; the other properties are asked of the A2lDatabase at
 * each call. Each of those calls checks isValid() first, because the pointers may dangle once the
 * database has invalidated its tree, and then answers with an empty or default value.
 */
#include "app/signals/VxA2lSignal.h"

#include "app/a2l/A2lDatabase.h"
#include "app/signals/VxA2lDatabase.h"

#include <vector>

VxA2lSignal::VxA2lSignal(const VxA2lDatabase& database, const A2lSignalNode* node)
    : VxSignal(database.name(), QString::fromUtf8(node->name.c_str()), QString::fromUtf8(node->name.c_str())),
      m_a2l(&database.a2lDatabase()),
      m_node(node) {
    A2lVerbalTable table;
    // A signal without a verbal table simply keeps an empty list of descriptions.
    if (m_a2l->getSignalVerbalTable(m_node, table) != A2lResultCode::OK) return;
    if (const A2lCompuVTab* vtab = table.vtab()) {
        for (const A2lCompuVTabValue& pair : vtab->values)
            m_valueDescriptions.append({QVariant(pair.val1), QString::fromUtf8(pair.val2.c_str())});
    } else if (const A2lCompuVTabRange* range = table.vtabRange()) {
        // The value here is a list of the two bounds, where the plain table above gives a single
        // number; code reading the descriptions has to tell them apart.
        for (const A2lCompuVTabRangeValue& triple : range->values)
            m_valueDescriptions.append(
                {QVariant(QVariantList{triple.val1, triple.val2}), QString::fromUtf8(triple.val3.c_str())});
    }
}

QString VxA2lSignal::comment() const {
    if (!isValid()) return {};
    return QString::fromStdString(m_a2l->getSignalLongIdentifier(m_node));
}

// An invalid signal counts as read-only, and the check also keeps the stale node from being used.
bool VxA2lSignal::isReadOnly() const { return !isValid() || !m_a2l->isSignalWritable(m_node); }

QString VxA2lSignal::unit() const {
    if (!isValid()) return {};
    return QString::fromStdString(m_a2l->getSignalPhysUnit(m_node));
}

QVariant VxA2lSignal::maximum() const {
    double lower = 0, upper = 0;
    if (!isValid() || m_a2l->getSignalLimits(m_node, lower, upper) != A2lResultCode::OK) return {};
    return upper;
}

QVariant VxA2lSignal::minimum() const {
    double lower = 0, upper = 0;
    if (!isValid() || m_a2l->getSignalLimits(m_node, lower, upper) != A2lResultCode::OK) return {};
    return lower;
}

// A CHARACTERISTIC is scalar only as a VALUE, a MEASUREMENT only when it states neither an array
// size nor a matrix dimension, whatever the size. Other nodes, such as axis points and components,
// are not; an invalid signal is.
bool VxA2lSignal::isScalar() const {
    if (!isValid()) return true;
    if (const A2lCharacteristic* c = m_node->kind == A2lSignalKind::Characteristic ? m_node->characteristic() : nullptr)
        return c->type == SerializeA2l::CT_VALUE;
    if (const A2lMeasurement* m = m_node->kind == A2lSignalKind::Measurement ? m_node->measurement() : nullptr)
        return !m->arraySizeValid && m->matrixDim.empty();
    return false;
}

QList<int> VxA2lSignal::dimensions() const {
    if (!isValid()) return {};
    std::vector<std::uint32_t> sizes;
    std::uint64_t count = 0;
    // A failed query gives the same empty list as an invalid signal.
    if (m_a2l->getSignalDimension(m_node, &sizes, count) != A2lResultCode::OK) return {};
    QList<int> out;
    for (std::uint32_t size : sizes) out.append(static_cast<int>(size));
    return out;
}

// Text that converts to a number is accepted too, so "3" is looked up as 3. With ranges 0 to 10
// "low" and 10 to 20 "high", 10 gives "high" and 25 gives the table's default text.
QString VxA2lSignal::valueText(const QVariant& raw) const {
    bool isNumber = false;
    const double v = raw.toDouble(&isNumber);
    if (!isValid() || !isNumber) return {};
    A2lVerbalTable table;
    if (m_a2l->getSignalVerbalTable(m_node, table) != A2lResultCode::OK) return {};
    const A2lText* defaultText = nullptr;
    if (const A2lCompuVTab* vtab = table.vtab()) {
        // Compared exactly as doubles, so 2.5 does not find the entry for 2 and gets the default
        // text.
        for (const A2lCompuVTabValue& pair : vtab->values)
            if (pair.val1 == v) return QString::fromUtf8(pair.val2.c_str());
        defaultText = &vtab->defaultValue;
    } else if (const A2lCompuVTabRange* range = table.vtabRange()) {
        // The upper bound belongs to the next range.
        for (const A2lCompuVTabRangeValue& triple : range->values)
            if (triple.val1 <= v && v < triple.val2) return QString::fromUtf8(triple.val3.c_str());
        defaultText = &range->defaultValue;
    }
    return defaultText ? QString::fromUtf8(defaultText->c_str()) : QString();
}

VxA2lSignalGroup::VxA2lSignalGroup(const A2lGroup* group)
    : VxSignalGroup(QString::fromUtf8(group->name.c_str())), m_group(group) {}

QString VxA2lSignalGroup::comment() const {
    if (!isValid()) return {};
    return QString::fromUtf8(m_group->longIdentifier.c_str());
}
