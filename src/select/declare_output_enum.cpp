#include "select/select.hpp"

namespace velkan::select {

lib::Expansion declare_output_enum(syntax::TokenStream) {
  return lib::Expansion::abort("select_priv_declare_output_enum is not yet built");
}

}  // namespace velkan::select
