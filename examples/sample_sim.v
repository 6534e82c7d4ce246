// A behavioural model of the sample design, simulated to give the quickstart real activity: its
// signal names below the top-level scope are the sample design's pin names (u_core/acc_reg[3],
// u_io/tx, u_mem/ram0/WEN, ...), so an import matches them one to one.
`timescale 1ns/1ps

module core(input clk_main, input [7:0] din, output reg [7:0] acc_reg, output reg [1:0] state);
  initial begin acc_reg = 0; state = 0; end
  always @(posedge clk_main) begin
    state <= state + 1;
    if (state == 2'd3) acc_reg <= acc_reg + din;  // accumulates once every four cycles
  end
endmodule

module io(input clk_io, input [7:0] byte_in, output reg tx, output reg rx, output reg [3:0] gpio);
  reg [2:0] bit_index;
  initial begin tx = 1; rx = 1; gpio = 0; bit_index = 0; end
  always @(posedge clk_io) begin
    bit_index <= bit_index + 1;
    tx <= byte_in[bit_index];
    rx <= tx;  // a loopback: the receiver follows the transmitter one cycle late
    if (bit_index == 0) gpio <= gpio + 1;
  end
endmodule

module ram(input clk_main, input [1:0] state, output reg WEN, output reg REN);
  initial begin WEN = 0; REN = 0; end
  always @(posedge clk_main) begin
    WEN <= (state == 2'd1);
    REN <= (state == 2'd2);
  end
endmodule

module mem(input clk_main, input [1:0] state);
  ram ram0(.clk_main(clk_main), .state(state), .WEN(), .REN());
endmodule

module sample;
  reg clk_main = 0;
  reg clk_io = 0;
  reg [7:0] stimulus = 8'h5a;
  wire [7:0] acc;
  wire [1:0] st;
  always #5 clk_main = ~clk_main;   // 100 MHz
  always #10 clk_io = ~clk_io;      // 50 MHz
  always @(posedge clk_main) stimulus <= {stimulus[6:0], stimulus[7] ^ stimulus[5] ^ stimulus[4] ^ stimulus[3]};

  core u_core(.clk_main(clk_main), .din(stimulus), .acc_reg(acc), .state(st));
  io u_io(.clk_io(clk_io), .byte_in(stimulus), .tx(), .rx(), .gpio());
  mem u_mem(.clk_main(clk_main), .state(st));

  initial begin
    $dumpfile(`VCD_FILE);
    $dumpvars(0, sample);
    #20000 $finish;  // 20 us: 2,000 cycles of the main clock
  end
endmodule
