fn f() { let _ = foo"x"; }
