function m()
  global m_inttime
  global m_time
  global m_time_start
  global m_time_step
  global m_time_stop
%{ZQV~:
  addpath('@BASE@/CodeGenData/MatrixMdlLib');
%}

  m_inttime = uint64(0);
  m_time_step = 0.01;
  m_time_start = 0;
  m_time_stop = 10;
  
  m_time_stop = m_time_stop + m_time_step/10;
  
  m_init();
  
  t = m_time_start;
  while t <= m_time_stop
    m_time = t;
    
    m_step();
    
    m_inttime = m_inttime + 1;
    t = t + m_time_step;
  end
end

