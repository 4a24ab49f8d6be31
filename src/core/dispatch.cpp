/*
 * Routes one decoded request to an Operations call and answers it on the connection.
 * process_request decodes with decode_request, then handle_request compares the method text
 * exactly. handle_request looks up that method's keys in order, runs the operation, and sends the
 * response through respond. Every path ends in one RequestOutcome. A refusal is returned for the
 * caller to report; this file writes nothing for it.
 */
#include "core/dispatch.hpp"

#include "core/channel_texts.hpp"

namespace vx {

namespace ct = channel_texts;

namespace {

// A lookup refusal always carries "param error" and an empty detail, and differs only by its site;
// no bytes are sent.
RequestOutcome refused(std::string_view site) {
  return {RequestOutcome::Status::refused, RequestError{site, ct::MSG_PARAM_ERROR, {}}, std::nullopt};
}

// Turns write_response's result into answered or send_failed, moving the IoError into the outcome.
RequestOutcome respond(Connection& connection, std::string_view req_id, const ParamMap& resp_map,
                       ChannelOutput& out) {
  auto sent = write_response(connection, req_id, resp_map, out);
  if (!sent) return {RequestOutcome::Status::send_failed, std::nullopt, std::move(sent).error()};
  return {RequestOutcome::Status::answered, std::nullopt, std::nullopt};
}

}  // namespace

RequestOutcome handle_request(Connection& connection, const ParamMap& req_map, Operations& ops,
                              ChannelOutput& out) {
  ParamMap resp_map;
  // Without a method key nothing else is looked up and nothing is sent.
  const std::string* method = req_map.find(ct::KEY_METHOD);
  if (!method) return refused(ct::SITE_MISSING_METHOD);

  // keepAlive answers with an empty id and an empty map, so the line is just "reqId=" and a line
  // feed.
  if (*method == ct::METHOD_KEEP_ALIVE) return respond(connection, {}, resp_map, out);

  if (*method == ct::METHOD_CLIENT_ID) {
    // The first missing key refuses; the later ones are not looked up.
    const std::string* device_id = req_map.find(ct::KEY_DEVICE_ID);
    if (!device_id) return refused(ct::SITE_MISSING_DEVICE_ID);
    const std::string* device_name = req_map.find(ct::KEY_DEVICE_NAME);
    if (!device_name) return refused(ct::SITE_MISSING_DEVICE_NAME);
    const std::string* device_version = req_map.find(ct::KEY_DEVICE_VERSION);
    if (!device_version) return refused(ct::SITE_MISSING_DEVICE_VERSION);
    const std::string* os_name = req_map.find(ct::KEY_OS_NAME);
    if (!os_name) return refused(ct::SITE_MISSING_OS_NAME);
    // client_id runs before reqId is looked up, so a clientId request without reqId has still
    // produced and cached the id.
    resp_map.insert(ct::KEY_CLIENT_ID,
                    ops.client_id(*device_id, *device_name, *device_version, *os_name));
    // reqId only now: the id is derived (and cached) even when it is missing.
    const std::string* req_id = req_map.find(ct::KEY_REQ_ID);
    // This site is distinct from the mslnk one, so the report shows which method lacked its reqId.
    if (!req_id) return refused(ct::SITE_MISSING_CLIENT_ID_REQ_ID);
    return respond(connection, *req_id, resp_map, out);
  }

  if (*method == ct::METHOD_MSLNK) {
    const std::string* source = req_map.find(ct::KEY_SOURCE);
    if (!source) return refused(ct::SITE_MISSING_SOURCE);
    const std::string* target = req_map.find(ct::KEY_TARGET);
    if (!target) return refused(ct::SITE_MISSING_TARGET);
    // create_link returns nothing, so the response is the same whether or not the shortcut was
    // written.
    ops.create_link(*source, *target);
    // reqId only now: the shortcut is written even when it is missing.
    const std::string* req_id = req_map.find(ct::KEY_REQ_ID);
    if (!req_id) return refused(ct::SITE_MISSING_MSLNK_REQ_ID);
    return respond(connection, *req_id, resp_map, out);
  }

  // The method comparisons are exact, so "KeepAlive" or an empty method ends up here without a
  // response.
  return {RequestOutcome::Status::ignored, std::nullopt, std::nullopt};
}

RequestOutcome process_request(Connection& connection, std::string_view req_data, Operations& ops,
                               ChannelOutput& out) {
  auto req_map = decode_request(req_data, out);
  // A decoding refusal keeps its own site, message and detail; handle_request is not called and
  // the operations never run.
  if (!req_map) return {RequestOutcome::Status::refused, std::move(req_map).error(), std::nullopt};
  return handle_request(connection, req_map.value(), ops, out);
}

}  // namespace vx
