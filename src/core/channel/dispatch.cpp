#include "core/channel/dispatch.hpp"

#include "core/channel/texts.hpp"

namespace vx::channel {
namespace {

Dispatched refused(std::string_view site) {
  return {Dispatched::Kind::malformed, {}, {}, RequestError{site, texts::MSG_PARAM_ERROR, {}}, {}};
}

// reqId, looked up after the operation; nothing when it is absent or holds
// a line feed or a carriage return. The id is echoed unencoded, so a line
// break in it would split the answer in two and every later answer would be
// read out of step.
const std::string* find_req_id(const ParamMap& req_map) {
  const std::string* req_id = req_map.find(texts::KEY_REQ_ID);
  return req_id && req_id->find_first_of("\r\n") == std::string::npos ? req_id : nullptr;
}

Dispatched answer(std::string_view req_id, ParamMap resp_map = {}) {
  return {Dispatched::Kind::answer, req_id, std::move(resp_map), {}, {}};
}

}  // namespace

Dispatched dispatch(const ParamMap& req_map, ClientIdCache& cache, CreateLink& create_link) {
  const std::string* method = req_map.find(texts::KEY_METHOD);
  if (!method) return refused(texts::SITE_MISSING_METHOD);

  if (*method == texts::METHOD_KEEP_ALIVE) return answer({});

  if (*method == texts::METHOD_CLIENT_ID) {
    // The first missing key refuses; the later ones are not looked up.
    const std::string* device_id = req_map.find(texts::KEY_DEVICE_ID);
    if (!device_id) return refused(texts::SITE_MISSING_DEVICE_ID);
    const std::string* device_name = req_map.find(texts::KEY_DEVICE_NAME);
    if (!device_name) return refused(texts::SITE_MISSING_DEVICE_NAME);
    const std::string* device_version = req_map.find(texts::KEY_DEVICE_VERSION);
    if (!device_version) return refused(texts::SITE_MISSING_DEVICE_VERSION);
    const std::string* os_name = req_map.find(texts::KEY_OS_NAME);
    if (!os_name) return refused(texts::SITE_MISSING_OS_NAME);
    ParamMap resp_map;
    resp_map.insert(texts::KEY_CLIENT_ID,
                    cache.generate_client_id(*device_id, *device_name, *device_version, *os_name));
    // reqId only now: the id is derived (and cached) even when it is missing.
    const std::string* req_id = find_req_id(req_map);
    if (!req_id) return refused(texts::SITE_CLIENT_ID_REQ_ID);
    return answer(*req_id, std::move(resp_map));
  }

  if (*method == texts::METHOD_MSLNK) {
    const std::string* source = req_map.find(texts::KEY_SOURCE);
    if (!source) return refused(texts::SITE_MISSING_SOURCE);
    const std::string* target = req_map.find(texts::KEY_TARGET);
    if (!target) return refused(texts::SITE_MISSING_TARGET);
    LinkReport link = create_link(*source, *target);
    // reqId only now: the shortcut is written even when it is missing.
    const std::string* req_id = find_req_id(req_map);
    Dispatched d = req_id ? answer(*req_id) : refused(texts::SITE_MSLNK_REQ_ID);
    d.link = std::move(link);
    return d;
  }

  return {Dispatched::Kind::no_answer, {}, {}, {}, {}};
}

}  // namespace vx::channel
