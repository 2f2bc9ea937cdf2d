// The compiler as the page calls it: one compilation from text held in
// memory, its image and its reports read back through plain C functions.
// The page keeps a compilation only as long as it reads from it.
#include <emscripten/emscripten.h>

#include <map>
#include <string>

#include "compiler.h"

namespace {

// The files a program may INCLUDE: the page hands over the kit's include
// files by name, since the page has no disk to look on.
struct WebSources {
  std::map<std::string, std::string> files;
};

struct WebCompilation {
  CompileResult result;
  std::string diagnostics_json;  // a JSON array of diagnostic_json objects
  std::string rendered;          // every report as the console prints it
};

SourceReader reader_for(const WebSources& sources) {
  return [&sources](const std::string& name, std::string& text) {
    const auto found = sources.files.find(name);
    if (found == sources.files.end()) return Status::failure("no such file");
    text = found->second;
    return Status::success();
  };
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE WebSources* zorv_sources_new() { return new WebSources; }

EMSCRIPTEN_KEEPALIVE void zorv_sources_add(WebSources* sources, const char* name, const char* text) {
  sources->files[name] = text;
}

EMSCRIPTEN_KEEPALIVE void zorv_sources_free(WebSources* sources) { delete sources; }

// Compiles the source called `name` among `sources`.
EMSCRIPTEN_KEEPALIVE WebCompilation* zorv_compile(const WebSources* sources, const char* name) {
  auto* compilation = new WebCompilation;
  const auto main = sources->files.find(name);
  const std::string text = main == sources->files.end() ? std::string() : main->second;
  compilation->result = compile_source(name, text, reader_for(*sources), CompileOptions{});
  std::string& json = compilation->diagnostics_json;
  json = "[";
  for (const Diagnostic& diagnostic : compilation->result.diagnostics) {
    if (json.size() > 1) json += ",";
    json += diagnostic_json(diagnostic);
    compilation->rendered += render_diagnostic(diagnostic);
  }
  json += "]";
  return compilation;
}

EMSCRIPTEN_KEEPALIVE int zorv_compilation_ok(const WebCompilation* compilation) {
  return compilation->result.ok ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* zorv_compilation_image(const WebCompilation* compilation) {
  return compilation->result.image.data();
}

EMSCRIPTEN_KEEPALIVE int zorv_compilation_image_size(const WebCompilation* compilation) {
  return static_cast<int>(compilation->result.image.size());
}

EMSCRIPTEN_KEEPALIVE const char* zorv_compilation_line_map(const WebCompilation* compilation) {
  return compilation->result.line_map.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* zorv_compilation_diagnostics(const WebCompilation* compilation) {
  return compilation->diagnostics_json.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* zorv_compilation_rendered(const WebCompilation* compilation) {
  return compilation->rendered.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* zorv_compilation_size_report(const WebCompilation* compilation) {
  return compilation->result.size_report.c_str();
}

EMSCRIPTEN_KEEPALIVE void zorv_compilation_free(WebCompilation* compilation) { delete compilation; }

}  // extern "C"
