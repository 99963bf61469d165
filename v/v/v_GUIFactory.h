#pragma once

#include "v/v_Factory.h"

#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace v {

class GUIView;
class GUILayout;

// The named factories of one product kind and the names of the product classes.
template <class T>
class FactoryRegistry {
public:
    using Map = std::unordered_map<std::string, FactoryBase<T>*>;

    static std::unordered_map<std::type_index, std::string>& TypeNames() {
        static std::unordered_map<std::type_index, std::string> names;
        return names;
    }

    static Map& Factories() {
        static Map* map = nullptr;
        static std::mutex mutex;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!map) {
                static Map storage;
                map = &storage;
            }
        }
        return *map;
    }

    static void Register(const std::string& name, const std::type_index& type, FactoryBase<T>* factory) {
        TypeNames()[type] = name;
        Factories()[name] = factory;
    }

    // A new product of the named factory, owned by the caller; null for a name nobody registered.
    static T* Create(const std::string& name) {
        Map& map = Factories();
        auto it = map.find(name);
        return it == map.end() ? nullptr : it->second->Create();
    }

    // The registered name of a product class; empty when it has none.
    static std::string NameOf(const std::type_index& type) {
        auto& names = TypeNames();
        auto it = names.find(type);
        return it == names.end() ? std::string() : it->second;
    }
};

using GUIViewFactories = FactoryRegistry<GUIView>;
using GUILayoutFactories = FactoryRegistry<GUILayout>;

// Referenced from the view unit so that a static link keeps every unit that registers factories.
void KeepGUIFactories();

} // namespace v

// Defines the factory class NAME##ViewFactory and its one global object; use inside namespace v.
#define V_GUI_VIEW_FACTORY(NAME, CLASS)                                                   \
    class NAME##ViewFactory : public FactoryBase<GUIView> {                               \
    public:                                                                               \
        NAME##ViewFactory() {                                                             \
            FactoryRegistry<GUIView>::Register(#NAME, std::type_index(typeid(CLASS)), this); \
        }                                                                                 \
        GUIView* Create() override { return new CLASS(); }                                \
    };                                                                                    \
    NAME##ViewFactory NAME##ViewFactoryInstance;

// Defines the factory class CLASS##LayoutFactory registered under NAME; use inside namespace v.
#define V_GUI_LAYOUT_FACTORY(NAME, CLASS)                                                 \
    class CLASS##LayoutFactory : public FactoryBase<GUILayout> {                          \
    public:                                                                               \
        CLASS##LayoutFactory() {                                                          \
            FactoryRegistry<GUILayout>::Register(NAME, std::type_index(typeid(CLASS)), this); \
        }                                                                                 \
        GUILayout* Create() override { return new CLASS(); }                              \
    };                                                                                    \
    CLASS##LayoutFactory CLASS##LayoutFactoryInstance;
