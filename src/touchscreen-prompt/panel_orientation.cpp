// SPDX-License-Identifier: MIT
#include "panel_orientation.h"

#include <fcntl.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <cstdint>
#include <filesystem>

namespace {

// The value of connector ID's "panel orientation", by name; "" if none.
std::string orientation_value(int fd, std::uint32_t id) {
  std::string value;
  drmModeObjectProperties* properties = drmModeObjectGetProperties(fd, id, DRM_MODE_OBJECT_CONNECTOR);
  if (properties == nullptr) return value;
  for (std::uint32_t i = 0; i < properties->count_props && value.empty(); ++i) {
    drmModePropertyRes* property = drmModeGetProperty(fd, properties->props[i]);
    if (property == nullptr) continue;
    if (std::string(property->name) == "panel orientation") {
      for (int e = 0; e < property->count_enums; ++e) {
        if (property->enums[e].value == properties->prop_values[i]) value = property->enums[e].name;
      }
    }
    drmModeFreeProperty(property);
  }
  drmModeFreeObjectProperties(properties);
  return value;
}

// The value for OUTPUT on the device open on FD; "" where it has none.
std::string orientation_on(int fd, const std::string& output) {
  std::string value;
  drmModeRes* resources = drmModeGetResources(fd);
  if (resources == nullptr) return value;
  for (int i = 0; i < resources->count_connectors && value.empty(); ++i) {
    // Its current state: a full probe of every connector takes long.
    drmModeConnector* connector = drmModeGetConnectorCurrent(fd, resources->connectors[i]);
    if (connector == nullptr) continue;
    const char* type = drmModeGetConnectorTypeName(connector->connector_type);
    if (type != nullptr && output == std::string(type) + "-" + std::to_string(connector->connector_type_id))
      value = orientation_value(fd, connector->connector_id);
    drmModeFreeConnector(connector);
  }
  drmModeFreeResources(resources);
  return value;
}

}  // namespace

int panel_turn_of(const std::string& value) {
  if (value == "Upside Down") return 2;
  if (value == "Left Side Up") return 1;
  if (value == "Right Side Up") return 3;
  return 0;
}

int panel_turn(const std::string& output) {
  // The kernel names each connector's folder CARD-OUTPUT: that card has it.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", error)) {
    const std::string name = entry.path().filename().string();
    const std::size_t dash = name.find('-');
    if (name.rfind("card", 0) != 0 || dash == std::string::npos || name.substr(dash + 1) != output) continue;
    const int fd = open(("/dev/dri/" + name.substr(0, dash)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const std::string value = orientation_on(fd, output);
    close(fd);
    return panel_turn_of(value);
  }
  return 0;
}
