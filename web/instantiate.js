// The WebAssembly is inside morvane.js as a data: URL: decoded here and instantiated, rather than
// fetched, so that opening the page makes no request at all, not even for its own contents.
if (!Module["instantiateWasm"]) {
  Module["instantiateWasm"] = function (imports, receiveInstance) {
    WebAssembly.instantiate(getBinary(wasmBinaryFile), imports).then(function (output) {
      receiveInstance(output["instance"], output["module"]);
    }, function (reason) {
      err("failed to prepare the WebAssembly: " + reason);
      abort(reason);
    });
    return {};
  };
}
