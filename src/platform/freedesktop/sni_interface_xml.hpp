/*
 * Holds the D-Bus face of a tray item as constants: its interface name, its well-known object path
 * and the introspection XML. StatusNotifierItem::create parses the XML and exports the first
 * interface in it, so this interface must stay first in the node. GDBus checks incoming method
 * arguments against the declared types before the handler runs, which is why the handler can
 * unpack a token as a string without testing it. A property declared here also needs a row of the
 * same name and type in item_property().
 */
#pragma once

#include <string_view>

namespace velquor::platform::freedesktop {

// Signals are emitted under this name, so it must stay equal to the interface name written inside
// the XML below.
inline constexpr std::string_view kItemInterface = "org.kde.StatusNotifierItem";
// The shell's own item is exported here, since a watcher that is told a bus name looks for the
// item at this path.
inline constexpr std::string_view kItemObjectPath = "/StatusNotifierItem";

// The interface as hosts expect to introspect it. The properties are the rows
// of item_property(); the change signals are emitted when a page's icon
// changes (the shell's own never does).
inline constexpr const char* kItemIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="ProvideXdgActivationToken">
      <arg name="token" type="s" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>
)xml";

}  // namespace velquor::platform::freedesktop
