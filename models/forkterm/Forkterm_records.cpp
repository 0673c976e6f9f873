// Records of the compiled Modelica functions of Forkterm: the model has none.
