/*
 * Turns GLSL source into GL programs of one stage each and tracks which program is bound to each
 * stage of a context. Creation checks the arguments, turns -D options into #define lines, compiles
 * and links, then reads parameters and annotations before the context takes ownership. Binding,
 * unbinding and destroying change the context's table of bound programs first and then call
 * ApplyPipeline to bring GL into line. A program has to be loaded before it can be bound.
 */
#include "platform/cg/pcginternal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The casts matter: isalpha and isalnum are undefined for negative values, which a plain char may
// hold.
bool IsIdentifier(const std::string &s) {
  if (s.empty() || !(isalpha(uint8_t(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return isalnum(uint8_t(c)) || c == '_'; });
}

// GL's length counts the terminating null and is 0 when there is no log, so at least one byte is
// allocated and the string is cut at the first null afterwards.
std::string ShaderLog(GLuint shader) {
  GLint n = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &n);
  std::string log(size_t(std::max(n, 1)), '\0');
  glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
  log.resize(strlen(log.c_str()));
  return log;
}

std::string ProgramLog(GLuint program) {
  GLint n = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &n);
  std::string log(size_t(std::max(n, 1)), '\0');
  glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
  log.resize(strlen(log.c_str()));
  return log;
}

// Indexed by the result of pcg::StageOf, so the order here has to match its numbering.
const GLenum SHADER_TYPES[3] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER};

} // namespace

namespace pcg {

// Appends one line per -D option: "-DLEVEL=2" becomes "#define LEVEL 2" and "-DRED" becomes
// "#define RED 1". The list ends at a null pointer, and a null list counts as empty. On a refusal
// the listing names the option, and lines already appended stay in *defines.
bool OptionDefines(const char **args, std::string *defines) {
  for (; args && *args; args++) {
    std::string option = *args;
    if (option.rfind("-D", 0) != 0) {
      if (!option.empty() && option[0] == '-') continue; // optimiser flags and the like
      pcg::SetListing("option '" + option + "' is not understood");
      return false;
    }
    std::string name = option.substr(2), value = "1";
    size_t eq = name.find('=');
    // The value is taken before the name is cut, as both come from the same string. Only the first
    // '=' splits, so "-DA=B=C" defines A as B=C.
    if (eq != std::string::npos) value = name.substr(eq + 1), name.resize(eq);
    // A line break in the value would end the #define early and turn the rest into source text of
    // its own.
    if (!IsIdentifier(name) || value.find_first_of("\r\n") != std::string::npos) {
      pcg::SetListing("option '" + option + "' is not a valid define");
      return false;
    }
    *defines += "#define " + name + " " + value + "\n";
  }
  return true;
}

// Defines go after the #version line (which must stay first); #line keeps
// the compiler's line numbers those of the file.
std::string WithDefines(const std::string &source, const std::string &defines) {
  if (defines.empty()) return source;
  size_t start = source.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && source.compare(start, 8, "#version") == 0) {
    size_t end = source.find('\n', start);
    // The #version line is the whole source and lacks a line end, so one is added to keep the
    // first #define off it.
    if (end == std::string::npos) return source + "\n" + defines;
    int line = 1 + int(std::count(source.begin(), source.begin() + long(end) + 1, '\n'));
    // Before GLSL 3.30 #line names the directive's own line, not the next.
    if (atoi(source.c_str() + start + 8) < 330) line--;
    return source.substr(0, end + 1) + defines + "#line " + std::to_string(line) + "\n" +
           source.substr(end + 1);
  }
  return defines + "#line 0\n" + source; // no #version: GLSL 1.10 numbering
}

} // namespace pcg

CGprogram cgCreateProgram(CGcontext context, CGenum type, const char *source, CGprofile profile,
                          const char *entry, const char **args) {
  pcg::SetListing("");
  if (!context) return pcg::SetError(CG_INVALID_CONTEXT_HANDLE_ERROR), nullptr;
  int stage = pcg::StageOf(profile);
  // Later code indexes SHADER_TYPES with the stage, so a negative one has to stop here.
  if (stage < 0 || !cgGLIsProfileSupported(profile))
    return pcg::SetError(CG_INVALID_PROFILE_ERROR), nullptr;
  if (type != CG_SOURCE || !source || (entry && strcmp(entry, "main") != 0))
    return pcg::SetError(CG_INVALID_ENUMERANT_ERROR), nullptr;
  std::string defines;
  if (!pcg::OptionDefines(args, &defines)) return pcg::SetError(CG_INVALID_OPTION_ERROR), nullptr;
  std::string text = pcg::WithDefines(source, defines);

  GLuint shader = glCreateShader(SHADER_TYPES[stage]);
  const char *texts[1] = {text.c_str()};
  glShaderSource(shader, 1, texts, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    pcg::SetListing(ShaderLog(shader));
    glDeleteShader(shader);
    return pcg::SetError(CG_COMPILER_ERROR), nullptr;
  }
  GLuint glProgram = glCreateProgram();
  // Takes effect only at the next link, so it comes before glLinkProgram. Separable programs can
  // be combined stage by stage in a program pipeline.
  glProgramParameteri(glProgram, GL_PROGRAM_SEPARABLE, GL_TRUE);
  glAttachShader(glProgram, shader);
  glLinkProgram(glProgram);
  // A linked program keeps its own executable, so the shader can go whether or not the link
  // succeeded.
  glDetachShader(glProgram, shader);
  glDeleteShader(shader);
  glGetProgramiv(glProgram, GL_LINK_STATUS, &ok);
  if (!ok) {
    pcg::SetListing(ProgramLog(glProgram));
    glDeleteProgram(glProgram);
    return pcg::SetError(CG_COMPILER_ERROR), nullptr;
  }
  auto program = std::make_unique<PCgProgram>();
  program->context = context;
  program->profile = profile;
  program->glProgram = glProgram;
  pcg::ReadParameters(program.get());
  // Reads the caller's source, not the text with the defines added.
  pcg::ReadAnnotations(program.get(), source);
  context->programs.push_back(std::move(program));
  // The local pointer was moved from, so the handle comes from the list. It stays valid as the
  // list grows, because the list holds pointers.
  return context->programs.back().get();
}

CGprogram cgCreateProgramFromFile(CGcontext context, CGenum type, const char *file,
                                  CGprofile profile, const char *entry, const char **args) {
  std::ifstream in(file ? file : "", std::ios::binary);
  if (!in) {
    pcg::SetListing(std::string("can't read program file '") + (file ? file : "") + "'");
    return pcg::SetError(CG_FILE_READ_ERROR), nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The temporary string lives until the call returns, so the pointer into it holds throughout.
  return cgCreateProgram(context, type, text.str().c_str(), profile, entry, args);
}

// The slots are cleared and the pipeline reapplied before GL deletes the program, so it is out of
// use by then. Erasing the list entry frees the object, and the handle must not be used again.
void cgDestroyProgram(CGprogram program) {
  if (!program) return pcg::SetError(CG_INVALID_PROGRAM_HANDLE_ERROR);
  PCgContext *c = program->context;
  for (int s = 0; s < 3; s++)
    if (c->bound[s] == program) c->bound[s] = nullptr;
  pcg::ApplyPipeline(c);
  glDeleteProgram(program->glProgram);
  auto &all = c->programs;
  all.erase(std::remove_if(all.begin(), all.end(), [&](auto &p) { return p.get() == program; }),
            all.end());
}

void cgGLLoadProgram(CGprogram program) {
  if (!program) return pcg::SetError(CG_INVALID_PROGRAM_HANDLE_ERROR);
  program->loaded = true; // linked at creation; loading makes it bindable
}

bool cgGLIsProgramLoaded(CGprogram program) { return program && program->loaded; }

CGprofile cgGetProgramProfile(CGprogram program) {
  return program ? program->profile : CG_PROFILE_UNKNOWN;
}

GLuint cgGLGetProgramID(CGprogram program) { return program ? program->glProgram : 0; }

void cgGLBindProgram(CGprogram program) {
  if (!program) return pcg::SetError(CG_INVALID_PROGRAM_HANDLE_ERROR);
  if (!program->loaded) return pcg::SetError(CG_PROGRAM_NOT_LOADED_ERROR);
  PCgContext *c = program->context;
  c->bound[pcg::StageOf(program->profile)] = program;
  pcg::ApplyPipeline(c);
}

// Takes no context, so it acts on the active one. A bad profile is reported ahead of a missing
// context.
void cgGLUnbindProgram(CGprofile profile) {
  PCgContext *c = pcg::ActiveContext();
  int s = pcg::StageOf(profile);
  if (s < 0 || !c)
    return pcg::SetError(s < 0 ? CG_INVALID_PROFILE_ERROR : CG_INVALID_CONTEXT_HANDLE_ERROR);
  c->bound[s] = nullptr;
  pcg::ApplyPipeline(c);
}

CGprogram cgGLGetBoundProgram(CGcontext context, CGprofile profile) {
  int s = pcg::StageOf(profile);
  return context && s >= 0 ? context->bound[s] : nullptr;
}
