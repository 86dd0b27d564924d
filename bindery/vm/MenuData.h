#pragma once
// Widget-free menus (a tree of actions, submenus and separators) and the small
// chart sample types.
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/base/RefObj.h"

namespace vm {

class BINDERY_API MenuData : public base::NoneClonable, public base::RefObj<MenuData> {
public:
    MenuData();
    ~MenuData() override;

    // Releases every child.
    void Clear();
    // Releases the child at index; false when there is none.
    bool Remove(unsigned int index);
    const std::vector<MenuData*>& GetChilds() const { return childs; }
    // Makes this entry a deep copy of source.
    void Clone(const MenuData& source);

    std::string text;
    std::string command;
    std::string commandArg;
    std::string icon;
    int separator;
    std::vector<MenuData*> childs;  // one reference held per child
};

class BINDERY_API ChartSeries {
public:
    // "0", "1", "2" ... for the life of the process.
    static std::string GenerateID();
};

class BINDERY_API DataSample {
public:
    virtual ~DataSample();
};

class BINDERY_API XYSample : public DataSample {
public:
    XYSample(double x = 0, double y = 0) : x(x), y(y) {}
    ~XYSample() override;
    double x;
    double y;
};

class BINDERY_API KeyValueSample : public DataSample {
public:
    KeyValueSample(int value = 0, const std::string& key = std::string()) : value(value), key(key) {}
    ~KeyValueSample() override;
    int value;
    std::string key;
};

}  // namespace vm
